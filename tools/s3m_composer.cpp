// Composes the show's music and writes it as a Scream Tracker 3 module: s3m_composer <out.s3m>
// s3m_composer --sections prints the section map instead: start and end in seconds, role, name.
//
// A minor, 125 BPM, 16 rows per bar, 4 bars per pattern (7.68 s). The arrangement follows the show:
// every section is one pattern, so the pictures can change exactly where the music does.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "s3m_writer.h"
#include "synth.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Channels and instruments

// Each pad voice has a twin on a slightly sharper copy of the sample, panned to the other side: a chorus.
enum Channel { kKick, kSnare, kHat, kBass, kPad1, kPad2, kPad3, kChorus1, kChorus2, kChorus3, kLead, kEcho, kCounter,
               kArp, kCrash, kControl, kChannels };
// Pan 0 (left) .. 15 (right), per channel above; ST3 has eight channels on each side.
constexpr std::array<std::uint8_t, kChannels> kPans = {7, 8, 10, 7, 3, 8, 12, 12, 7, 3, 6, 11, 10, 4, 9, 7};
static_assert(kChannels <= s3m::kMaxChannels);

enum Instrument : std::uint8_t { kInsKick = 1, kInsSnare, kInsClosedHat, kInsOpenHat, kInsCrash, kInsBass, kInsPad,
                                 kInsPadSharp, kInsLead, kInsPluck, kInsBell };
constexpr std::uint32_t kSharpC2Spd = 33603;  // about 6 cents above the pad
constexpr std::uint8_t kPadLoopOffset = synth::kPadLoopBegin / 256;  // Oxx counts 256 frames
static_assert(synth::kPadLoopBegin % 256 == 0 && kPadLoopOffset > 0);

// ---------------------------------------------------------------------------------------------
// Harmony: each chord's bass root, three pad voices (low to high) and the arpeggio's root and intervals.

struct Chord {
    const char* name;
    const char* bass;
    std::array<const char*, 3> pad;
    const char* arp_root;
    std::uint8_t arpeggio;  // Jxy: +x and +y semitones
};

constexpr Chord kChords[] = {
    {"Am", "A-1", {"A-3", "C-4", "E-4"}, "A-4", 0x37},
    {"F", "F-1", {"A-3", "C-4", "F-4"}, "F-4", 0x47},
    {"C", "C-2", {"G-3", "C-4", "E-4"}, "C-5", 0x47},
    {"G", "G-1", {"G-3", "B-3", "D-4"}, "G-4", 0x47},
    {"Dm", "D-2", {"A-3", "D-4", "F-4"}, "D-5", 0x37},
    {"E", "E-2", {"G#3", "B-3", "E-4"}, "E-4", 0x47},
    {"Em", "E-2", {"G-3", "B-3", "E-4"}, "E-4", 0x37},
};

using Progression = std::array<const char*, 4>;  // one chord per bar
constexpr Progression kVerse = {"Am", "F", "C", "G"};
constexpr Progression kTurn = {"Dm", "Am", "F", "E"};
constexpr Progression kFloat = {"F", "G", "Em", "Am"};
constexpr Progression kRise = {"Dm", "F", "G", "E"};
constexpr Progression kBridge = {"F", "G", "C", "Am"};
constexpr Progression kHome = {"Am", "Am", "Am", "Am"};

// ---------------------------------------------------------------------------------------------
// Melodies, one token per row: a note, "---" to hold (or to stay silent), "^^^" to cut; "|" marks the bars.
//
// The motif is bar 1: a long E, a step down and down, and back up (E-D-C-D-E), landing on a held note
// in bar 2. The first theme states it twice; the second theme turns it upside down (D-E-F-E-D) and then
// sings it an octave up over other chords; the breakdown stretches it to twice its length; the peak
// brings both themes back whole.

constexpr const char* kThemeA =
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- D-5 --- E-5 --- |"
    "A-4 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- |"
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- D-5 --- G-5 --- |"
    "D-5 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kThemeA2 =
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- D-5 --- E-5 --- |"
    "A-4 --- --- --- --- --- --- --- C-5 --- --- --- A-4 --- G-4 --- |"
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- B-4 --- C-5 --- |"
    "D-5 --- --- --- --- --- --- --- B-4 --- --- --- ^^^ --- --- --- ";
constexpr const char* kThemeB =
    "D-5 --- --- --- --- --- E-5 --- F-5 --- --- --- E-5 --- D-5 --- |"
    "C-5 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- |"
    "F-5 --- --- --- --- --- G-5 --- A-5 --- --- --- G-5 --- F-5 --- |"
    "E-5 --- --- --- --- --- --- --- ^^^ --- --- --- --- --- --- --- ";
constexpr const char* kThemeB2 =
    "A-5 --- --- --- --- --- G-5 --- F-5 --- --- --- G-5 --- A-5 --- |"
    "E-5 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- |"
    "A-5 --- --- --- --- --- G-5 --- F-5 --- --- --- G-5 --- C-6 --- |"
    "B-5 --- --- --- --- --- --- --- G#5 --- --- E-5 --- --- --- --- ";
constexpr const char* kFloatLine =
    "E-5 --- --- --- --- --- --- --- --- --- --- --- D-5 --- --- --- |"
    "C-5 --- --- --- --- --- --- --- D-5 --- --- --- E-5 --- --- --- |"
    "B-4 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "A-4 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kThemeC =
    "C-5 --- --- A-4 --- --- C-5 --- F-5 --- --- --- E-5 --- C-5 --- |"
    "D-5 --- --- --- --- --- --- --- B-4 --- --- --- G-4 --- --- --- |"
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- D-5 --- E-5 --- |"
    "A-4 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kFarewell =
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- D-5 --- E-5 --- |"
    "A-4 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- |"
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- --- --- --- --- |"
    "B-4 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kLastNote =
    "A-4 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- ";

// The counter-melody on the bell: it speaks where the lead holds or rests, and moves against it.
constexpr const char* kCounterHint =  // the motif, softly, before the lead has sung it
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "E-5 --- --- --- --- --- D-5 --- C-5 --- --- --- D-5 --- E-5 --- |"
    "D-5 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kCounterA =
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- C-6 --- A-5 --- F-5 --- --- --- G-5 --- A-5 --- |"
    "^^^ --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- D-6 --- B-5 --- G-5 --- --- --- A-5 --- B-5 --- ";
constexpr const char* kCounterA2 =
    "--- --- --- --- --- --- --- --- A-5 --- --- --- --- --- --- --- |"
    "C-6 --- --- --- --- --- --- --- F-5 --- --- --- --- --- --- --- |"
    "G-5 --- --- --- --- --- --- --- E-5 --- --- --- --- --- --- --- |"
    "D-5 --- --- --- --- --- --- --- G-5 --- --- --- ^^^ --- --- --- ";
constexpr const char* kCounterB =
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- E-6 --- C-6 --- A-5 --- --- --- B-5 --- C-6 --- |"
    "^^^ --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- B-5 --- G#5 --- E-5 --- G#5 --- ";
constexpr const char* kCounterB2 =
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- A-4 --- C-5 --- E-5 --- --- --- D-5 --- C-5 --- |"
    "^^^ --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- ";

// ---------------------------------------------------------------------------------------------
// Bass rhythms, one character per row: R root, O octave up, F fifth (upper case held, lower case
// staccato), "." nothing, "^" cut. The drive answers the lead's held notes with a run at the end of
// bars 2 and 4.

using BassLine = std::array<const char*, 4>;
constexpr BassLine kBassNone = {"", "", "", ""};
constexpr BassLine kBassLong = {"R...............", "R...............", "R...............", "R.............^."};
constexpr BassLine kBassWalk = {"R.....r.R...o...", "R.....r.R...o...", "R.....r.R...o...", "R.....r.R...f.o."};
constexpr BassLine kBassDrive = {"r.r.o.r.r.r.o.r.", "r.r.o.r.R...f.o.", "r.r.o.r.r.r.o.r.", "r.r.o.r.R...o.fo"};
constexpr BassLine kBassPush = {"R..r..o.R..r.o.r", "R..r..o.R...f.o.", "R..r..o.R..r.o.r", "R..r..o.r.r.o.fo"};
constexpr BassLine kBassHalf = {"R.........r.....", "R.........r.....", "R.........r.....", "R.......o...r..."};
constexpr BassLine kBassEnd = {"R...............", "................", "................", "................"};

// ---------------------------------------------------------------------------------------------
// Drums, one character per row. Kick/snare: X accent, x normal, o ghost. Hat: X/x/o closed, O open.

struct DrumBar {
    const char* kick;
    const char* snare;
    const char* hat;
};
using DrumLine = std::array<DrumBar, 4>;

constexpr DrumBar kSilentBar = {"", "", ""};
constexpr DrumLine kDrumsNone = {kSilentBar, kSilentBar, kSilentBar, kSilentBar};
constexpr DrumLine kDrumsTease = {{
    {"", "", "..o...o...o...o."},
    {"", "", "..o...o...o...o."},
    {"", "", "..o...o...o...o."},
    {"x.......x...x...", "............oxxX", "..o...o...o...o."},
}};
constexpr DrumLine kDrumsVerse = {{
    {"X...x...x...x...", "....x.......x...", "..x...x...x...x."},
    {"x...x...x...x...", "....x.......x...", "..x...x...x...x."},
    {"x...x...x...x...", "....x.......x...", "..x...x...x...x."},
    {"x...x...x...x...", "....x.......x...", "..x...x...x...O."},
}};
constexpr DrumLine kDrumsVerseFill = {{
    {"x...x...x...x...", "....x.......x...", "o.x.o.x.o.x.o.x."},
    {"x...x...x...x...", "....x.......x...", "o.x.o.x.o.x.o.x."},
    {"x...x...x...x...", "....x.......x...", "o.x.o.x.o.x.o.x."},
    {"x...x...x...x.x.", "....x.......oxxX", "o.x.o.x.o.x....."},
}};
constexpr DrumLine kDrumsGroove = {{
    {"X...x...x...x...", "....X.......X...", "o.X.o.X.o.X.o.X."},
    {"x...x...x...x...", "....X.......X...", "o.X.o.X.o.X.o.X."},
    {"x...x...x...x...", "....X.......X...", "o.X.o.X.o.X.o.X."},
    {"x...x...x...x...", "....X.......X...", "o.X.o.X.o.X.O..."},
}};
constexpr DrumLine kDrumsGrooveFill = {{
    {"X...x...x...x...", "....X.......X...", "o.X.o.X.o.X.o.X."},
    {"x...x...x...x...", "....X.......X...", "o.X.o.X.o.X.o.X."},
    {"x...x...x...x...", "....X.......X...", "o.X.o.X.o.X.o.X."},
    {"x...x...x...x.x.", "....X.....x.oxXX", "o.X.o.X.o.X....."},
}};
constexpr DrumLine kDrumsPeak = {{
    {"X...x...x...x...", "....X.......X..o", "oxXxoxXxoxXxoxXx"},
    {"x...x...x...x.x.", "....X.......X...", "oxXxoxXxoxXxoxXx"},
    {"x...x...x...x...", "....X.......X..o", "oxXxoxXxoxXxoxXx"},
    {"x...x...x...x.x.", "....X.......X...", "oxXxoxXxoxXxO..."},
}};
constexpr DrumLine kDrumsPeakFill = {{
    {"X...x...x...x...", "....X.......X..o", "oxXxoxXxoxXxoxXx"},
    {"x...x...x...x.x.", "....X.......X...", "oxXxoxXxoxXxoxXx"},
    {"x...x...x...x...", "....X.......X..o", "oxXxoxXxoxXxoxXx"},
    {"x...x...x.x.x.x.", "....X...x.x.xxxX", "oxXxoxXx........"},
}};
// The snare roll of the build-up gets louder row by row (see Section::ramp_snare).
constexpr DrumLine kDrumsRise = {{
    {"x...x...x...x...", "........x.......", "..o...o...o...o."},
    {"x...x...x...x...", "....x.......x...", "..o...o...o...o."},
    {"x...x...x...x...", "x...x...x...x.x.", "o.o.o.o.o.o.o.o."},
    {"x...x...x...x...", "x.x.x.x.xxxxxxxx", "o.o.o.o.o.o.o.o."},
}};
constexpr DrumLine kDrumsHalf = {{
    {"X.........x.....", "........X.......", "x.o.x.o.x.o.x.o."},
    {"x.........x.....", "........X.......", "x.o.x.o.x.o.x.o."},
    {"x.........x.....", "........X.......", "x.o.x.o.x.o.x.o."},
    {"x.........x.x...", "........X...oxXX", "x.o.x.o.x.o....."},
}};
constexpr DrumLine kDrumsThin = {{
    {"X...x...x...x...", "....x.......x...", "..x...x...x...x."},
    {"x...x...x...x...", "....x.......x...", "..x...x...x...x."},
    {"x...x...x...x...", "", "..x...x...x...x."},
    {"x.......x.......", "", "..o...o...o...o."},
}};
constexpr DrumLine kDrumsFade = {{
    {"x.......x.......", "", "..o...o...o...o."},
    {"x.......x.......", "", "..o...o...o...o."},
    {"", "", "..o.......o....."},
    kSilentBar,
}};
constexpr DrumLine kDrumsLast = {{{"X...............", "", ""}, kSilentBar, kSilentBar, kSilentBar}};

// ---------------------------------------------------------------------------------------------
// Arpeggio rhythms for the pluck (x new note, - ring on, "." silent).

using ArpLine = const char*;  // one bar, repeated
constexpr ArpLine kArpNone = "";
constexpr ArpLine kArpDotted = "x--x--x-x--x--x-";
constexpr ArpLine kArpEighths = "x-x-x-x-x-x-x-x-";
constexpr ArpLine kArpSparse = "x-----..x-----..";

// ---------------------------------------------------------------------------------------------
// The arrangement: one section per pattern, in play order. Volumes are 0..64. The section's level
// (1..64 of 64, from the first row to the last) gives the song its shape in loudness: a quiet intro,
// a breakdown far below the peak, a build-up that climbs to it, and an ending that dies away.
// The level scales every volume written in the section rather than being a global volume (Vxx):
// libxmp applies Vxx on a steeper curve than libopenmpt, the volume column the same in both.

enum class Role { kNone, kIntro, kBreakdown, kBuild, kPeak, kEnding };

struct Voice {
    const char* line;  // nullptr = silent
    int volume;
};

struct Section {
    const char* name;
    Role role;
    const Progression& chords;
    Voice lead;
    bool echo;
    Voice counter;
    const BassLine& bass;
    int bass_volume;
    const DrumLine& drums;
    bool ramp_snare;
    int pad_from, pad_to;  // pad volume at the first and the last row
    ArpLine arp;
    int arp_volume;
    bool crash;
    int level_from, level_to;
    bool last;             // fades out and ends the song after kLastRows rows
};

using R = Role;
constexpr Section kSections[] = {
    // name        role           chords   lead              echo   counter             bass       vol drums             ramp   pad      arp          vol crash  level   last
    {"dawn",       R::kIntro,     kVerse,  {nullptr, 0},     false, {nullptr, 0},       kBassNone,  0, kDrumsNone,       false, 10, 30, kArpNone,     0, false, 34, 40, false},
    {"stir",       R::kIntro,     kVerse,  {nullptr, 0},     false, {nullptr, 0},       kBassLong, 31, kDrumsTease,      false, 30, 30, kArpSparse,  24, false, 40, 40, false},
    {"walk",       R::kNone,      kVerse,  {nullptr, 0},     false, {nullptr, 0},       kBassWalk, 34, kDrumsVerse,      false, 26, 26, kArpNone,     0, true,  44, 44, false},
    {"walk on",    R::kNone,      kVerse,  {nullptr, 0},     false, {kCounterHint, 26}, kBassWalk, 34, kDrumsVerseFill,  false, 26, 26, kArpDotted,  24, false, 46, 46, false},
    {"theme",      R::kNone,      kVerse,  {kThemeA, 40},    true,  {kCounterA, 26},    kBassDrive,34, kDrumsGroove,     false, 22, 22, kArpNone,     0, true,  50, 50, false},
    {"theme 2",    R::kNone,      kVerse,  {kThemeA2, 40},   true,  {kCounterA2, 20},   kBassDrive,34, kDrumsGroove,     false, 22, 22, kArpNone,     0, false, 50, 50, false},
    {"turn",       R::kNone,      kTurn,   {kThemeB, 40},    true,  {kCounterB, 26},    kBassPush, 34, kDrumsGroove,     false, 22, 22, kArpDotted,  20, true,  52, 52, false},
    {"turn 2",     R::kNone,      kTurn,   {kThemeB2, 40},   true,  {kCounterB2, 24},   kBassPush, 34, kDrumsGrooveFill, false, 22, 22, kArpDotted,  20, false, 52, 52, false},
    {"float",      R::kBreakdown, kFloat,  {kFloatLine, 30}, true,  {nullptr, 0},       kBassLong, 26, kDrumsNone,       false, 30, 30, kArpSparse,  24, false, 30, 30, false},
    {"rise",       R::kBuild,     kRise,   {nullptr, 0},     false, {nullptr, 0},       kBassDrive,32, kDrumsRise,       true,  24, 34, kArpEighths, 30, false, 30, 56, false},
    {"peak",       R::kPeak,      kVerse,  {kThemeA, 44},    true,  {kCounterA, 27},    kBassDrive,36, kDrumsPeak,       false, 22, 22, kArpDotted,  24, true,  64, 64, false},
    {"peak 2",     R::kPeak,      kVerse,  {kThemeA2, 44},   true,  {kCounterA2, 22},   kBassDrive,36, kDrumsPeak,       false, 22, 22, kArpDotted,  24, false, 64, 64, false},
    {"peak turn",  R::kPeak,      kTurn,   {kThemeB, 44},    true,  {kCounterB, 27},    kBassPush, 36, kDrumsPeak,       false, 22, 22, kArpEighths, 22, true,  64, 64, false},
    {"peak turn 2",R::kPeak,      kTurn,   {kThemeB2, 44},   true,  {kCounterB2, 26},   kBassPush, 36, kDrumsPeakFill,   false, 22, 22, kArpEighths, 22, false, 64, 64, false},
    {"bridge",     R::kNone,      kBridge, {kThemeC, 40},    true,  {nullptr, 0},       kBassHalf, 34, kDrumsHalf,       false, 26, 26, kArpSparse,  24, false, 42, 42, false},
    {"home",       R::kNone,      kVerse,  {kThemeA, 42},    true,  {kCounterA, 26},    kBassDrive,34, kDrumsGroove,     false, 22, 22, kArpNone,     0, true,  52, 52, false},
    {"home 2",     R::kEnding,    kVerse,  {kThemeA2, 38},   true,  {kCounterA2, 20},   kBassWalk, 32, kDrumsThin,       false, 24, 24, kArpDotted,  20, false, 48, 46, false},
    {"farewell",   R::kEnding,    kVerse,  {kFarewell, 34},  true,  {nullptr, 0},       kBassLong, 29, kDrumsFade,       false, 28, 20, kArpSparse,  18, false, 40, 34, false},
    {"last chord", R::kEnding,    kHome,   {kLastNote, 34},  false, {nullptr, 0},       kBassEnd,  34, kDrumsLast,       false, 30, 10, kArpNone,     0, true,  34,  1, true},
};

constexpr int kRowsPerBar = 16;
constexpr int kLastRows = 24;  // the last section is cut after this many rows
constexpr int kEchoDelay = 3;  // rows
constexpr std::uint8_t kStaccato = 0xC4;  // cut after 4 of the 6 ticks
constexpr double kRowSeconds = 2.5 * 6 / 125;  // speed 6, tempo 125

// ---------------------------------------------------------------------------------------------
// Writing the tables into patterns

const Chord& chord(const char* name) {
    for (const Chord& c : kChords)
        if (std::strcmp(c.name, name) == 0) return c;
    throw std::invalid_argument(std::string("unknown chord ") + name);
}

std::uint8_t note(const char* name) { return s3m::note_from_midi(s3m::midi_from_name(name)); }
std::uint8_t note_up(const char* name, int semitones) {
    return s3m::note_from_midi(s3m::midi_from_name(name) + semitones);
}

int scaled(int volume, double factor) { return static_cast<int>(volume * factor + 0.5); }

void play(s3m::Pattern& p, int row, Channel ch, std::uint8_t note_byte, Instrument ins, int volume) {
    s3m::Cell& c = p.at(static_cast<std::size_t>(row)).at(ch);
    c.note = note_byte;
    c.instrument = ins;
    c.volume = volume;
}
void cut(s3m::Pattern& p, int row, Channel ch) { p.at(static_cast<std::size_t>(row)).at(ch).note = s3m::kNoteCut; }
void command(s3m::Pattern& p, int row, Channel ch, char letter, std::uint8_t info) {
    if (info == 0) throw std::invalid_argument("effect parameters must be non-zero (ST3 shares effect memory)");
    s3m::Cell& c = p.at(static_cast<std::size_t>(row)).at(ch);
    c.command = s3m::effect(letter);
    c.info = info;
}
void volume_at(s3m::Pattern& p, int row, Channel ch, int v) { p.at(static_cast<std::size_t>(row)).at(ch).volume = v; }

// Splits a melody into 64 row tokens.
std::vector<std::string> melody_rows(const char* text) {
    std::vector<std::string> rows;
    std::string token;
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == '|' || *c == 0) {
            if (!token.empty()) rows.push_back(token);
            token.clear();
            if (*c == 0) break;
        } else {
            token += *c;
        }
    }
    if (rows.size() != s3m::kRows) throw std::invalid_argument("a melody needs 64 rows");
    return rows;
}

void check_bar(const char* bar) {
    const std::size_t n = std::strlen(bar);
    if (n != 0 && n != kRowsPerBar) throw std::invalid_argument(std::string("a bar needs 16 rows: ") + bar);
}

// A tracker musician's envelope through the volume column: the note starts at its volume and sinks
// a little on every row it is held, down to a floor.
int held_volume(int volume, int rows_held, double sink_per_row, double floor) {
    const double factor = std::max(floor, 1.0 - sink_per_row * rows_held);
    return scaled(volume, factor);
}

struct Envelope {
    double onset;       // of the volume on the note's first row: below 1 the note swells in
    double sink_per_row;
    double floor;
    int vibrato_after;  // rows held before the vibrato sets in; 0 = never
};
constexpr Envelope kLeadEnvelope = {0.8, 0.02, 0.75, 3};
constexpr Envelope kBellEnvelope = {1.0, 0.06, 0.3, 0};

// Writes a melody line on a channel (and its echo, when given): notes, cuts, the volume envelope of
// held notes and a vibrato that deepens the longer a note is held, as a singer's does.
void write_melody(s3m::Pattern& p, const char* line, int volume, Instrument ins, Channel ch, const Envelope& env,
                  int rows, const Channel* echo) {
    if (!line) {
        cut(p, 0, ch);  // nothing rings on from the section before
        if (echo) cut(p, 0, *echo);
        return;
    }
    const auto tokens = melody_rows(line);
    const int echo_volume = scaled(volume, 0.4);
    // Everything written on the lead's row is repeated kEchoDelay rows later, softer.
    auto both = [&](int row, auto&& write) {
        write(row, ch, volume);
        if (echo && row + kEchoDelay < rows) write(row + kEchoDelay, *echo, echo_volume);
    };
    int held = -1;  // rows since the sounding note started, -1 = silent
    for (int row = 0; row < rows; ++row) {
        const std::string& t = tokens[static_cast<std::size_t>(row)];
        if (t == "^^^") {
            both(row, [&](int r, Channel c, int) { cut(p, r, c); });
            held = -1;
        } else if (t != "---") {
            const std::uint8_t n = note(t.c_str());
            both(row, [&](int r, Channel c, int v) { play(p, r, c, n, ins, scaled(v, env.onset)); });
            held = 0;
        } else if (held >= 0) {
            ++held;
            both(row, [&](int r, Channel c, int v) { volume_at(p, r, c, held_volume(v, held, env.sink_per_row, env.floor)); });
            if (env.vibrato_after && held >= env.vibrato_after) {
                const std::uint8_t depth = held >= 2 * env.vibrato_after ? 0x54 : 0x52;
                both(row, [&](int r, Channel c, int) { command(p, r, c, 'H', depth); });
            }
        }
    }
}

void write_lead(s3m::Pattern& p, const Section& s, int rows) {
    const Channel echo = kEcho;
    write_melody(p, s.lead.line, s.lead.volume, kInsLead, kLead, kLeadEnvelope, rows, s.echo ? &echo : nullptr);
    if (!s.echo) cut(p, 0, kEcho);
}

void write_counter(s3m::Pattern& p, const Section& s, int rows) {
    write_melody(p, s.counter.line, s.counter.volume, kInsBell, kCounter, kBellEnvelope, rows, nullptr);
}

void write_bass(s3m::Pattern& p, const Section& s, int rows) {
    for (int row = 0; row < rows; ++row) {
        const char* bar = s.bass[static_cast<std::size_t>(row / kRowsPerBar)];
        check_bar(bar);
        if (!*bar) continue;
        const char c = bar[row % kRowsPerBar];
        const char* root = chord(s.chords[static_cast<std::size_t>(row / kRowsPerBar)]).bass;
        int interval = 0;
        switch (c) {
            case '.': continue;
            case '^': cut(p, row, kBass); continue;
            case 'R': case 'r': interval = 0; break;
            case 'O': case 'o': interval = 12; break;
            case 'F': case 'f': interval = 7; break;
            default: throw std::invalid_argument(std::string("bad bass row: ") + bar);
        }
        play(p, row, kBass, note_up(root, interval), kInsBass, s.bass_volume);
        if (c >= 'a') command(p, row, kBass, 'S', kStaccato);
    }
}

void write_drums(s3m::Pattern& p, const Section& s, int rows) {
    for (int row = 0; row < rows; ++row) {
        const DrumBar& bar = s.drums[static_cast<std::size_t>(row / kRowsPerBar)];
        const int at = row % kRowsPerBar;
        check_bar(bar.kick);
        check_bar(bar.snare);
        check_bar(bar.hat);
        if (*bar.kick) {
            const char c = bar.kick[at];
            if (c != '.') play(p, row, kKick, note("C-4"), kInsKick, c == 'X' ? 36 : c == 'x' ? 32 : 22);
        }
        if (*bar.snare) {
            const char c = bar.snare[at];
            if (c != '.') {
                int v = c == 'X' ? 44 : c == 'x' ? 36 : 20;
                if (s.ramp_snare) v = scaled(v, 0.35 + 0.65 * row / (rows - 1));
                play(p, row, kSnare, note("C-4"), kInsSnare, v);
            }
        }
        if (*bar.hat) {
            const char c = bar.hat[at];
            if (c == 'O') play(p, row, kHat, note("C-4"), kInsOpenHat, 30);
            else if (c != '.') play(p, row, kHat, note("C-4"), kInsClosedHat, c == 'X' ? 38 : c == 'x' ? 30 : 20);
        }
    }
    if (s.crash) play(p, 0, kCrash, note("C-4"), kInsCrash, 28);
}

// Three pad voices, each doubled by its chorus twin. Every bar breathes in: the voices start a little
// softer and swell over the first rows, on top of the section's own ramp.
void write_pad(s3m::Pattern& p, const Section& s, const char* previous_chord, int rows) {
    const Channel voices[3] = {kPad1, kPad2, kPad3};
    const Channel twins[3] = {kChorus1, kChorus2, kChorus3};
    constexpr double kSwell[] = {0.7, 0.8, 0.9, 1.0};
    constexpr double kTwinLevel = 0.7;
    constexpr double kPadLevel = 0.75;  // of the section's pad volume, for each of the six channels
    auto level = [&](int row) {
        const int ramp = s.pad_from + (s.pad_to - s.pad_from) * row / (rows - 1);
        const int in_bar = row % kRowsPerBar;
        return scaled(ramp, kPadLevel * (in_bar < 4 ? kSwell[in_bar] : 1.0));
    };
    for (int bar = 0; bar * kRowsPerBar < rows; ++bar) {
        const Chord& now = chord(s.chords[static_cast<std::size_t>(bar)]);
        const Chord* before = bar > 0 ? &chord(s.chords[static_cast<std::size_t>(bar - 1)])
                                      : previous_chord ? &chord(previous_chord) : nullptr;
        for (std::size_t v = 0; v < 3; ++v) {
            // A voice that keeps its note rings on instead of starting again.
            if (before && std::strcmp(before->pad[v], now.pad[v]) == 0) continue;
            const std::uint8_t n = note(now.pad[v]);
            play(p, bar * kRowsPerBar, voices[v], n, kInsPad, level(bar * kRowsPerBar));
            play(p, bar * kRowsPerBar, twins[v], n, kInsPadSharp, scaled(level(bar * kRowsPerBar), kTwinLevel));
            // The twin starts where the sample's loop does, so its three inner voices beat out of step with
            // the first copy's instead of adding up with them.
            command(p, bar * kRowsPerBar, twins[v], 'O', kPadLoopOffset);
        }
    }
    int written = -1;
    for (int row = 0; row < rows; ++row) {
        const int v = level(row);
        if (v == written) continue;
        for (std::size_t i = 0; i < 3; ++i) {
            volume_at(p, row, voices[i], v);
            volume_at(p, row, twins[i], scaled(v, kTwinLevel));
        }
        written = v;
    }
}

void write_arp(s3m::Pattern& p, const Section& s, int rows) {
    check_bar(s.arp);
    if (!*s.arp) {
        cut(p, 0, kArp);
        return;
    }
    bool sounding = false;
    for (int row = 0; row < rows; ++row) {
        const Chord& c = chord(s.chords[static_cast<std::size_t>(row / kRowsPerBar)]);
        const char t = s.arp[row % kRowsPerBar];
        if (t == 'x') {
            play(p, row, kArp, note(c.arp_root), kInsPluck, s.arp_volume);
            sounding = true;
        } else if (t == '.') {
            if (sounding) cut(p, row, kArp);
            sounding = false;
        }
        if (sounding) command(p, row, kArp, 'J', c.arpeggio);  // the chord cycles every tick
    }
}

// The level on each row: from level_from to level_to in a straight line. The last section fades by a
// constant ratio per row instead, as a struck chord dies.
constexpr double kDyingPerRow = 0.85;

std::vector<double> section_gains(const Section& s, int rows) {
    std::vector<double> gains;
    double dying = s.level_from;
    for (int row = 0; row < rows; ++row) {
        const int level = s.last ? std::max(s.level_to, static_cast<int>(dying + 0.5))
                                 : s.level_from + (s.level_to - s.level_from) * row / (rows - 1);
        dying *= kDyingPerRow;
        gains.push_back(level / 64.0);
    }
    return gains;
}

// Scales the volume of every sounding note by the row's gain, following each channel from pattern to
// pattern: a note's volume is rewritten whenever the gain moves it, so held notes swell and fade too.
class Leveller {
public:
    void apply(s3m::Pattern& p, const std::vector<double>& gains) {
        for (std::size_t row = 0; row < gains.size(); ++row)
            for (std::size_t ch = 0; ch < kChannels; ++ch) {
                s3m::Cell& c = p[row][ch];
                Track& t = tracks_[ch];
                const bool struck = c.note < s3m::kNoteCut;
                if (c.note == s3m::kNoteCut) t = Track{};
                if (c.volume >= 0) t.volume = c.volume;
                else if (struck) t.volume = 64;  // the samples' default volume
                if (t.volume < 0) continue;
                const int v = scaled(t.volume, gains[row]);
                if (struck || c.volume >= 0 || v != t.written) c.volume = v;
                t.written = v;
            }
    }
private:
    struct Track {
        int volume = -1;   // before the gain; -1 = nothing sounding
        int written = -1;  // as last written
    };
    std::array<Track, kChannels> tracks_;
};

// The last section ends the song on its last row.
void write_control(s3m::Pattern& p, const Section& s, int rows) {
    if (!s.last) return;
    s3m::Cell& c = p.at(static_cast<std::size_t>(rows - 1)).at(kControl);
    c.command = s3m::effect('C');  // break to row 0 of the end of the order list: the song ends here
    c.info = 0;
}

s3m::Pattern compose(const Section& s, const char* previous_chord) {
    s3m::Pattern p{};
    const int rows = s.last ? kLastRows : s3m::kRows;
    write_drums(p, s, rows);
    write_bass(p, s, rows);
    write_pad(p, s, previous_chord, rows);
    write_arp(p, s, rows);
    write_lead(p, s, rows);
    write_counter(p, s, rows);
    write_control(p, s, rows);
    return p;
}

s3m::Sample sample(const char* name, const synth::Tone& tone, std::uint32_t c2spd) {
    s3m::Sample s;
    s.name = name;
    s.frames = tone.frames;
    s.loop = tone.loop;
    s.loop_begin = tone.loop_begin;
    s.loop_end = tone.loop_end;
    s.volume = 64;
    s.c2spd = c2spd;
    return s;
}

s3m::Song make_song() {
    s3m::Song song;
    song.title = "Aryx";
    song.speed = 6;
    song.tempo = 125;
    song.master_volume = 90;
    song.pans.assign(kPans.begin(), kPans.end());
    // In the order of the Instrument enum.
    song.samples = {
        sample("kick", synth::make_kick(), synth::kDrumRate),
        sample("snare", synth::make_snare(), synth::kDrumRate),
        sample("closed hat", synth::make_closed_hat(), synth::kDrumRate),
        sample("open hat", synth::make_open_hat(), synth::kDrumRate),
        sample("crash", synth::make_crash(), synth::kDrumRate),
        sample("bass", synth::make_bass(), synth::kTonalC2Spd),
        sample("pad", synth::make_pad(), synth::kTonalC2Spd),
        sample("pad, a little sharp", synth::make_pad(), kSharpC2Spd),
        sample("lead", synth::make_lead(), synth::kTonalC2Spd),
        sample("pluck", synth::make_pluck(), synth::kTonalC2Spd),
        sample("bell", synth::make_bell(), synth::kTonalC2Spd),
    };
    const char* previous_chord = nullptr;
    Leveller leveller;
    for (const Section& s : kSections) {
        song.orders.push_back(static_cast<std::uint8_t>(song.patterns.size()));
        song.patterns.push_back(compose(s, previous_chord));
        leveller.apply(song.patterns.back(), section_gains(s, s.last ? kLastRows : s3m::kRows));
        previous_chord = s.chords[3];
    }
    return song;
}

const char* role_name(Role r) {
    switch (r) {
        case Role::kIntro: return "intro";
        case Role::kBreakdown: return "breakdown";
        case Role::kBuild: return "build";
        case Role::kPeak: return "peak";
        case Role::kEnding: return "ending";
        case Role::kNone: break;
    }
    return "-";
}

void print_sections() {
    int row = 0;
    for (const Section& s : kSections) {
        const int rows = s.last ? kLastRows : s3m::kRows;
        std::printf("%.2f %.2f %s %s\n", row * kRowSeconds, (row + rows) * kRowSeconds, role_name(s.role), s.name);
        row += rows;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--sections") == 0) {
        print_sections();
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: s3m_composer <out.s3m>\\n       s3m_composer --sections\\n");
        return 2;
    }
    try {
        const std::vector<std::uint8_t> image = s3m::write_module(make_song());
        std::FILE* f = std::fopen(argv[1], "wb");
        if (!f) throw std::runtime_error(std::string("cannot create ") + argv[1]);
        const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
        if (std::fclose(f) != 0 || !written) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "s3m_composer: %s\\n", e.what());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
