// The show headless for measuring its pictures: on a virtual clock, off-screen, the music rendered
// offline, every frame handed to the caller. The seed and the data directory are the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture.h"

struct ShowFrames {
    std::uint32_t frames = 0;               // frames drawn
    std::uint32_t last_ms = 0;              // show time of the last one
    bool ended_by_cue = false;              // the end cue closed the show (else until_ms came first)
    std::vector<std::string> boxes;         // error boxes, "caption: text", in order
};
// Frame k at show time k * 1000 / fps (ms, rounded down), from 0 until the end cue's frame or
// the last at or before until_ms. A failing frame throws after the show is shut down.
using ShowFrameConsumer = std::function<void(std::uint32_t show_ms, const Picture& frame)>;
ShowFrames run_show_frames(int fps, std::uint32_t until_ms, const ShowFrameConsumer& consumer);
