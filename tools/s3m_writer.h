// A Scream Tracker 3 module in memory and its file image (16-bit unsigned PCM samples only).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace s3m {

// Note bytes (octave << 4 | semitone; C-4 = 0x40 plays at the sample's C2Spd)
constexpr std::uint8_t kNoNote = 255;
constexpr std::uint8_t kNoteCut = 254;
std::uint8_t note_from_midi(int midi);              // midi 60 = C-4; throws outside octaves 0..7
int midi_from_name(const std::string& name);        // "C-4", "G#3"; throws on anything else

// Effect commands (letter - 'A' + 1)
constexpr std::uint8_t effect(char letter) { return static_cast<std::uint8_t>(letter - 'A' + 1); }

struct Cell {
    std::uint8_t note = kNoNote;
    std::uint8_t instrument = 0;                    // 1-based, 0 = none
    int volume = -1;                                // 0..64, -1 = none
    std::uint8_t command = 0;                       // 0 = none
    std::uint8_t info = 0;
};

constexpr int kRows = 64;
constexpr int kMaxChannels = 16;
using Pattern = std::array<std::array<Cell, kMaxChannels>, kRows>;

struct Sample {
    std::string name;                               // up to 27 characters
    std::vector<std::int16_t> frames;               // mono
    bool loop = false;
    std::uint32_t loop_begin = 0;                   // frame index
    std::uint32_t loop_end = 0;                     // exclusive
    std::uint8_t volume = 64;                       // default volume 0..64
    std::uint32_t c2spd = 8363;                     // Hz at C-4, <= 65535
};

struct Song {
    std::string title;                              // up to 27 characters
    std::uint8_t speed = 6;                         // ticks per row
    std::uint8_t tempo = 125;                       // BPM
    std::uint8_t master_volume = 48;                // 16..127, written with the stereo bit
    std::vector<std::uint8_t> pans;                 // one per channel, 0 (left) .. 15 (right)
    std::vector<Sample> samples;
    std::vector<Pattern> patterns;
    std::vector<std::uint8_t> orders;               // pattern indices; the end marker is appended
};

// The file image: header, orders, paras, pan table, instrument headers, packed patterns, sample data,
// each block on a 16-byte boundary. Throws std::invalid_argument when the song cannot be written.
std::vector<std::uint8_t> write_module(const Song& song);

// Packs one pattern (with its length word) for the given number of channels.
std::vector<std::uint8_t> pack_pattern(const Pattern& pattern, int channels);

}  // namespace s3m
