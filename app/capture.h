// The capture mode: the show headless on a virtual clock, written to PNG frames and a WAV,
// or to one video file with sound.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"

// Runs the show from show time settings.start until its end cue or settings.until, writing
// DIR/TTTTTTT.png per frame (or per shot) and DIR/music.wav, or the video file. Returns the
// exit code: 0 done, 1 an output could not be written (or ffmpeg is missing), 2 no end cue and no --until.
int run_capture(const CaptureSettings& settings);

// One terminal line: "[#####.....]  42%  63.0 of 150.0 s  1:23 left"
std::string progress_line(std::uint64_t done_ms, std::uint64_t total_ms, double elapsed_seconds);
