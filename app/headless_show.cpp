/*
 * Swaps the error box, sound and clock hooks for headless ones around an off-screen window that
 * the caller steps through show time.
 */
#include "headless_show.h"

#include "UEfekty.h"
#include "clock.h"

HeadlessShow::Hooks::~Hooks() {
    set_error_box_hook({});
    set_sound_backend(nullptr);
    use_real_clock();
}

HeadlessShow::HeadlessShow(std::uint32_t tick0, std::uint32_t start, FrameConsumer consumer, ErrorBoxHook box)
    : tick0_(tick0), start_(start) {
    set_error_box_hook(std::move(box));
    set_virtual_tick(tick0 + start);
    sound_ = make_offline_sound_backend();
    set_sound_backend(sound_.get());
    display_ = make_offscreen_display(std::move(consumer));
    // A close request only sets the flag, so the caller has to check closed().
    form_ = std::make_unique<TfrmMain>(*display_, [this] { closed_ = true; });
    form_->set_controls(ShowControls{start, false, true});
    display_->Initialize();
    form_->DXDrawInitialize();
}

// The host lets the effects unit go before the window, the first member to go, is destroyed.
HeadlessShow::~HeadlessShow() { reset_effects_unit(); }

void HeadlessShow::advance_to(std::uint32_t t) {
    set_virtual_tick(tick0_ + t);
    // Music time counts from start_: with start_ 3000, t 5000 renders up to 2000. The subtraction
    // is unsigned, so t must not be below start_.
    sound_->advance_to(t - start_);
}
