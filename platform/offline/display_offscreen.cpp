/*
 * A display without a screen: each flip hands the back surface to the consumer, and queued events
 * come back in the order they were pushed.
 */
#include "display.h"

void OffscreenDisplay::Initialize() {
    // Only the first call sizes the surface, so later ones keep its contents.
    if (!initialized_) back_.SetSize(kWidth, kHeight);
    initialized_ = true;
}

void OffscreenDisplay::Flip() {
    ++flips;
    if (consumer_) consumer_(back_.pixels());
}

bool OffscreenDisplay::PollEvent(DisplayEvent& event) {
    if (pending_.empty()) return false;
    event = pending_.front();
    pending_.erase(pending_.begin());
    return true;
}

void OffscreenDisplay::push_event(const DisplayEvent& event) { pending_.push_back(event); }

std::unique_ptr<OffscreenDisplay> make_offscreen_display(FrameConsumer consumer) {
    return std::make_unique<OffscreenDisplay>(std::move(consumer));
}
