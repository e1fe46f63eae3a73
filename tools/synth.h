// Deterministic sound synthesis for the module's samples: only + - * / and floor on doubles, so the
// same bytes come out on every machine and with every C library.
#pragma once

#include <cstdint>
#include <vector>

namespace synth {

// Building blocks
double sine_turns(double turns);                    // sin(2*pi*turns), |error| < 1e-9
double exp_neg(double x);                           // e^-x for x >= 0
double soft_clip(double x);                         // tanh-like, |result| < 1

class Noise {                                       // xorshift32, uniform in [-1, 1)
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
    double next();
private:
    std::uint32_t state_;
};

class OnePole {                                     // 6 dB/octave low-pass; high-pass = input - low-pass
public:
    OnePole(double cutoff_hz, double rate_hz);
    double low(double x) { y_ += a_ * (x - y_); return y_; }
    double high(double x) { return x - low(x); }
private:
    double a_;
    double y_ = 0.0;
};

// A sample ready for the module: 16-bit frames scaled to the given peak, loop in frames (end exclusive).
struct Tone {
    std::vector<std::int16_t> frames;
    bool loop = false;
    std::uint32_t loop_begin = 0;
    std::uint32_t loop_end = 0;
};
std::vector<std::int16_t> to_pcm16(const std::vector<double>& signal, double peak); // peak 0..1 of full scale

// Drums: one-shots at 44100 Hz, ending in a short fade to zero.
constexpr std::uint32_t kDrumRate = 44100;
Tone make_kick();
Tone make_snare();
Tone make_closed_hat();
Tone make_open_hat();
Tone make_crash();

// Tonal samples: kCycle frames per period, so C2Spd = kTonalC2Spd puts C-4 at 261.63 Hz.
// Each has its attack and decay in the head and loops whole cycles of a steady tail.
constexpr int kCycle = 128;
constexpr std::uint32_t kTonalC2Spd = 33488;
Tone make_bass();                                   // its pitch falls onto the note in the first cycles
Tone make_pad();                                    // three detuned voices; the loop holds their whole beat
constexpr std::uint32_t kPadLoopBegin = 50 * kCycle;
Tone make_lead();
Tone make_pluck();
Tone make_bell();

}  // namespace synth
