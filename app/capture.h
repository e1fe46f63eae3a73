// The capture mode: the show headless on a virtual clock, written to PNG frames and a WAV.
#pragma once

#include "options.h"

// Runs the show from show time 0 until its end cue or settings.until, writing
// DIR/TTTTTTT.png per frame (or per shot) and DIR/music.wav. Returns the exit code:
// 0 done, 1 an output file could not be written, 2 no end cue and no --until.
int run_capture(const CaptureSettings& settings);
