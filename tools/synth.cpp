#include "synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Tapers the last frames of a one-shot to zero so the note ends without a click.
void fade_tail(std::vector<double>& s, std::size_t frames) {
    frames = std::min(frames, s.size());
    for (std::size_t i = 0; i < frames; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(frames);
}

// Goes from 1 at x = 0 to 0 at x = 1, steep first (an exponential pinned at both ends).
double settle(double x, double steepness) {
    const double end = exp_neg(steepness);
    return (exp_neg(steepness * x) - end) / (1.0 - end);
}

double square_turns(double turns) { return turns - std::floor(turns) < 0.5 ? 1.0 : -1.0; }

// Six detuned square waves, the classic analogue cymbal source.
double metallic(double t, double scale) {
    static constexpr double kHz[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (double hz : kHz) sum += square_turns(hz * scale * t);
    return sum / 6.0;
}

// The band between the two cut-offs, two stages under it and three over it: a rounder top than bare noise.
std::vector<double> cymbal(double seconds, double decay_s, double metal_scale, double cutoff_hz, double top_hz,
                           std::uint32_t seed) {
    const std::size_t n = static_cast<std::size_t>(seconds * kDrumRate);
    std::vector<double> s(n);
    Noise noise(seed);
    OnePole hp1(cutoff_hz, kDrumRate), hp2(cutoff_hz, kDrumRate), lp1(top_hz, kDrumRate), lp2(top_hz, kDrumRate),
        lp3(top_hz, kDrumRate);
    const double step = exp_neg(1.0 / (decay_s * kDrumRate));
    double env = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kDrumRate;
        const double attack = std::min(1.0, static_cast<double>(i) / 40.0);
        const double raw = 0.55 * metallic(t, metal_scale) + 0.6 * noise.next();
        s[i] = lp3.low(lp2.low(lp1.low(hp2.high(hp1.high(raw))))) * env * attack;
        env *= step;
    }
    fade_tail(s, kDrumRate / 100);
    return s;
}

Tone one_shot(const std::vector<double>& s, double peak) { return Tone{to_pcm16(s, peak), false, 0, 0}; }

// Additive synthesis over whole cycles: head frames with time-varying harmonics, then one steady cycle
// (or loop_frames of a longer steady period) that the player loops.
template <class Amplitude>
Tone additive(int head, int loop_frames, int harmonics, double period, const std::vector<double>& phases,
              Amplitude amplitude, double peak) {
    std::vector<double> s(static_cast<std::size_t>(head + loop_frames));
    for (int n = 0; n < head + loop_frames; ++n) {
        const double progress = n < head ? static_cast<double>(n) / head : 1.0;
        double sum = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            sum += amplitude(k, progress) * sine_turns(k * n / period + phases[static_cast<std::size_t>(k)]);
        s[static_cast<std::size_t>(n)] = sum;
    }
    return Tone{to_pcm16(s, peak), true, static_cast<std::uint32_t>(head), static_cast<std::uint32_t>(head + loop_frames)};
}

std::vector<double> random_phases(int count, std::uint32_t seed) {
    Noise noise(seed);
    std::vector<double> p(static_cast<std::size_t>(count) + 1);
    for (double& v : p) v = 0.5 * (noise.next() + 1.0);
    return p;
}

}  // namespace

double sine_turns(double turns) {
    double x = turns - std::floor(turns);   // 0..1
    if (x > 0.5) x -= 1.0;                  // -0.5..0.5
    if (x > 0.25) x = 0.5 - x;              // sin(pi - a) = sin(a)
    if (x < -0.25) x = -0.5 - x;
    const double a = 2.0 * kPi * x;         // -pi/2..pi/2
    const double a2 = a * a;
    // Taylor series to a^15: the first omitted term is below 1e-9 on this range.
    double term = a, sum = a;
    for (int k = 1; k <= 7; ++k) {
        term *= -a2 / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double exp_neg(double x) {
    // e^-x = (e^(-x/2^k))^(2^k) with a short series for the small argument.
    int halvings = 0;
    while (x > 0.01) {
        x *= 0.5;
        ++halvings;
    }
    double r = 1.0 - x + x * x / 2.0 - x * x * x / 6.0 + x * x * x * x / 24.0 - x * x * x * x * x / 120.0;
    while (halvings-- > 0) r *= r;
    return r;
}

double soft_clip(double x) {
    if (x > 3.0) return 1.0 - 1e-9;
    if (x < -3.0) return -1.0 + 1e-9;
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);  // Pade approximant of tanh
}

double Noise::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
}

OnePole::OnePole(double cutoff_hz, double rate_hz) : a_(1.0 - exp_neg(2.0 * kPi * cutoff_hz / rate_hz)) {}

std::vector<std::int16_t> to_pcm16(const std::vector<double>& signal, double peak) {
    double max = 0.0;
    for (double v : signal) max = std::max(max, v < 0 ? -v : v);
    const double scale = max > 0.0 ? peak * 32767.0 / max : 0.0;
    std::vector<std::int16_t> out(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double v = std::floor(signal[i] * scale + 0.5);
        out[i] = static_cast<std::int16_t>(std::clamp(v, -32767.0, 32767.0));
    }
    return out;
}

Tone make_kick() {
    const std::size_t n = static_cast<std::size_t>(0.42 * kDrumRate);
    std::vector<double> s(n);
    Noise noise(0x4B1C);
    OnePole click_lp(5000.0, kDrumRate);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kDrumRate;
        // The pitch falls fast from a knock to a short, round thump: its body stays under the bass,
        // which starts an octave higher, and dies before the next off-beat bass note.
        const double hz = 54.0 + 120.0 * exp_neg(t / 0.03) + 260.0 * exp_neg(t / 0.004);
        phase += hz / kDrumRate;
        const double body = sine_turns(phase) * exp_neg(t / 0.085) * std::min(1.0, t / 0.0006);
        const double click = click_lp.low(noise.next()) * exp_neg(t / 0.0025) * 0.5;
        s[i] = soft_clip(2.2 * (body + click));  // driven: more weight for the same peak
    }
    fade_tail(s, kDrumRate / 100);
    return one_shot(s, 0.9);
}

Tone make_snare() {
    const std::size_t n = static_cast<std::size_t>(0.32 * kDrumRate);
    std::vector<double> s(n);
    Noise noise(0x5A4E);
    OnePole hp(900.0, kDrumRate), lp1(5000.0, kDrumRate), lp2(5000.0, kDrumRate), crack_lp(6000.0, kDrumRate), crack_lp2(6000.0, kDrumRate);
    double p1 = 0.0, p2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kDrumRate;
        p1 += (180.0 + 40.0 * exp_neg(t / 0.01)) / kDrumRate;
        p2 += 330.0 / kDrumRate;
        const double tone = 0.6 * sine_turns(p1) * exp_neg(t / 0.055) + 0.3 * sine_turns(p2) * exp_neg(t / 0.03);
        const double white = noise.next();
        const double rattle = lp2.low(lp1.low(hp.high(white))) * exp_neg(t / 0.065);
        const double crack = crack_lp2.low(crack_lp.low(white)) * exp_neg(t / 0.004);  // the stick's hit, over in a few ms
        s[i] = soft_clip(1.2 * (tone + 1.6 * rattle + 0.35 * crack)) * std::min(1.0, t / 0.0005);
    }
    fade_tail(s, kDrumRate / 100);
    return one_shot(s, 0.9);
}

// Centred low for cymbals, around 4 kHz: they give the mix its presence while its energy above 10 kHz
// stays low now that its bottom is lighter.
Tone make_closed_hat() { return one_shot(cymbal(0.07, 0.012, 1.0, 3500.0, 5000.0, 0x4A7C), 0.85); }
Tone make_open_hat() { return one_shot(cymbal(0.4, 0.09, 1.0, 3000.0, 5000.0, 0x0BE4), 0.85); }
Tone make_crash() { return one_shot(cymbal(1.9, 0.45, 1.6, 2500.0, 5500.0, 0xC2A5), 0.85); }

Tone make_bass() {
    // A saw through a closing low-pass plus a sub: bright pluck in the head, round hum in the loop.
    // The pitch starts a fifth high and falls to the note within two cycles, the thump of a plucked string.
    // Only a little extra fundamental: the low end belongs to the kick.
    constexpr int kHead = 24 * kCycle;
    constexpr int kHarmonics = 40;
    std::vector<double> s(static_cast<std::size_t>(kHead + kCycle));
    double phase = 0.0;  // in cycles; the loop repeats one whole cycle from wherever the head left it
    for (int n = 0; n < kHead + kCycle; ++n) {
        const double x = n < kHead ? static_cast<double>(n) / kHead : 1.0;
        const double cycles = static_cast<double>(n) / kCycle;
        const double cutoff = 5.0 + 11.0 * settle(x, 4.0);
        const double level = (0.8 + 0.2 * settle(x, 3.0)) * std::min(1.0, x * kHead / 48.0);
        double sum = 0.0;
        for (int k = 1; k <= kHarmonics; ++k) {
            const double saw = 1.0 / k / (1.0 + (k / cutoff) * (k / cutoff) * (k / cutoff) * (k / cutoff));
            sum += level * (saw + (k == 1 ? 0.15 : 0.0)) * sine_turns(k * phase);
        }
        s[static_cast<std::size_t>(n)] = sum;
        phase += (n < kHead ? 1.0 + 0.5 * exp_neg(cycles / 0.7) : 1.0) / kCycle;
    }
    return Tone{to_pcm16(s, 0.9), true, kHead, kHead + kCycle};
}

Tone make_pad() {
    // Voices of 99, 100 and 101 cycles per loop: the loop is one full period of their beating.
    constexpr int kLoop = 100 * kCycle;
    constexpr int kHead = static_cast<int>(kPadLoopBegin);
    constexpr int kHarmonics = 10;
    static constexpr int kVoiceCycles[] = {99, 100, 101, 200};
    static constexpr double kVoiceLevel[] = {0.7, 1.0, 0.7, 0.25};
    Noise phases(0x9AD);
    double phase[4][kHarmonics + 1];
    for (auto& voice : phase)
        for (double& p : voice) p = 0.5 * (phases.next() + 1.0);
    std::vector<double> s(static_cast<std::size_t>(kHead + kLoop));
    for (int n = 0; n < kHead + kLoop; ++n) {
        double sum = 0.0;
        for (int v = 0; v < 4; ++v)
            for (int k = 1; k <= kHarmonics; ++k) {
                const double soft = 1.0 / (k * (1.0 + 0.08 * k * k));
                sum += kVoiceLevel[v] * soft * sine_turns(static_cast<double>(k) * kVoiceCycles[v] * n / kLoop + phase[v][k]);
            }
        // Raised-cosine swell over the head.
        const double x = n < kHead ? static_cast<double>(n) / kHead : 1.0;
        s[static_cast<std::size_t>(n)] = sum * (0.5 - 0.5 * sine_turns(0.25 + 0.5 * x));
    }
    return Tone{to_pcm16(s, 0.9), true, kHead, kHead + kLoop};
}

Tone make_lead() {
    // A 30 % pulse, softened, that settles from a bright start to a steadier tone.
    constexpr int kHead = 96 * kCycle;
    return additive(kHead, kCycle, 16, kCycle, std::vector<double>(17, 0.0),
                    [](int k, double x) {
                        const double cutoff = 5.0 + 4.0 * settle(x, 5.0);
                        const double level = (0.75 + 0.25 * settle(x, 4.0)) * std::min(1.0, x * kHead / 24.0);
                        const double pulse = sine_turns(0.3 * k * 0.5) / k;
                        return level * pulse / (1.0 + (k / cutoff) * (k / cutoff));
                    },
                    0.9);
}

Tone make_pluck() {
    // Bright saw pluck that decays to a quiet, dark tail.
    constexpr int kHead = 128 * kCycle;
    return additive(kHead, kCycle, 24, kCycle, random_phases(24, 0x971C),
                    [](int k, double x) {
                        const double cutoff = 2.5 + 16.0 * settle(x, 6.0);
                        const double level = (0.08 + 0.92 * settle(x, 5.0)) * std::min(1.0, x * kHead / 16.0);
                        return level / k / (1.0 + (k / cutoff) * (k / cutoff) * (k / cutoff));
                    },
                    0.9);
}

Tone make_bell() {
    // Glassy bell: the upper partials ring out quickly, a soft round tone stays. It plays above the lead,
    // up to the seventh octave, so it stops at the fourth partial to keep the top dark.
    constexpr int kHead = 192 * kCycle;
    return additive(kHead, kCycle, 4, kCycle, random_phases(4, 0xBE11),
                    [](int k, double x) {
                        static constexpr double kPartial[] = {0.0, 1.0, 0.4, 0.22, 0.1};
                        const double ring = k == 1 ? 1.0 : settle(x, 3.0 + 2.0 * k);
                        const double level = (0.3 + 0.7 * settle(x, 4.0)) * std::min(1.0, x * kHead / 12.0);
                        return level * kPartial[k] * ring;
                    },
                    0.9);
}

}  // namespace synth
