// Composes the show's music and writes it as a Scream Tracker 3 module: s3m_composer <out.s3m>
// s3m_composer --sections prints the section map instead: start and end in seconds, role, name.
// s3m_composer --notes prints every note the song plays and the hook's steps (for the song's figures);
// s3m_composer --only lead,echo <out.s3m> writes the song with only the named channels (to meter them).
//
// A minor (the peak's second half a tone up, in B minor), 125 BPM, 16 rows per bar, 4 bars per
// pattern (7.68 s). The arrangement follows the show: every section is one pattern, so the pictures
// can change exactly where the music does.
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
// Harmony: each chord's bass root, three pad voices (low to high) and the arpeggio's lowest note and
// intervals. The arpeggio is voiced between F-3 and F-4, under the lead (A-4 and up) and the bell
// (G-6 and up), so the three never share a register.

struct Chord {
    const char* name;
    const char* bass;
    std::array<const char*, 3> pad;
    const char* arp_root;
    std::uint8_t arpeggio;  // Jxy: +x and +y semitones
};

constexpr Chord kChords[] = {
    {"Am", "A-2", {"A-3", "C-4", "E-4"}, "A-3", 0x37},
    {"F", "F-2", {"A-3", "C-4", "F-4"}, "F-3", 0x47},
    {"C", "C-3", {"G-3", "C-4", "E-4"}, "G-3", 0x59},
    {"G", "G-2", {"G-3", "B-3", "D-4"}, "G-3", 0x47},
    {"Dm", "D-3", {"A-3", "D-4", "F-4"}, "A-3", 0x58},
    {"E", "E-2", {"G#3", "B-3", "E-4"}, "G#3", 0x38},
    {"Em", "E-2", {"G-3", "B-3", "E-4"}, "G-3", 0x49},
};

using Progression = std::array<const char*, 4>;  // one chord per bar
constexpr Progression kVerse = {"Am", "F", "C", "G"};
constexpr Progression kAnswer = {"Am", "F", "Dm", "E"};
constexpr Progression kTurn = {"Dm", "Am", "F", "E"};
constexpr Progression kCircle = {"Dm", "G", "C", "E"};
constexpr Progression kFloat = {"F", "G", "Em", "Am"};
constexpr Progression kRise = {"Dm", "F", "G", "E"};
constexpr Progression kBridge = {"F", "G", "C", "Am"};
constexpr Progression kHome = {"Am", "Am", "Am", "Am"};

// ---------------------------------------------------------------------------------------------
// Melodies, one token per row: a note, "---" to hold (or to stay silent), "^^^" to cut; "|" marks the bars.
// A note may carry an ornament: "/A-5" glides into it from the note sounding (tone portamento),
// "tB-5" opens with a short trill to the next note of the key.
//
// The hook is bar 1 of the first theme: A up a fifth to E, up a fourth to A, then G and E, each entering
// off the beat (rows 3, 6 and 10), so the line leans across the bar. The bar after it answers instead
// of repeating: it falls back from C along the F chord. The lead plays the hook first, softly, in the
// walk's second section (23.04 s); the breakdown stretches it over two bars; the peak doubles every
// theme in thirds and lifts its second half a whole tone to B minor.

constexpr const char* kHook = "A-4 --- --- E-5 --- --- A-5 --- --- --- G-5 --- E-5 --- --- ---";  // its steps: --notes

constexpr const char* kIntroLine =
    "A-4 --- --- E-5 --- --- A-5 --- --- --- G-5 --- E-5 --- --- --- |"
    "--- --- --- --- --- --- --- --- ^^^ --- --- --- --- --- --- --- |"
    "A-4 --- --- D-5 --- --- F-5 --- --- --- --- --- C-5 --- --- --- |"
    "B-4 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kThemeA =
    "A-4 --- --- E-5 --- --- A-5 --- --- --- G-5 --- E-5 --- --- --- |"
    "--- --- C-6 --- --- A-5 --- --- F-5 --- G-5 --- D-5 --- --- --- |"
    "C-5 --- --- G-5 --- --- /C-6 --- --- --- --- --- E-6 --- D-6 --- |"
    "B-5 --- --- --- G-5 --- D-5 --- --- B-4 --- --- --- --- ^^^ --- ";
constexpr const char* kThemeA2 =
    "A-4 --- --- E-5 --- --- /A-5 --- --- --- G-5 --- E-5 --- --- --- |"
    "--- --- --- F-5 --- --- E-5 --- --- C-5 --- --- D-5 --- F-5 --- |"
    "F-5 --- A-5 --- --- D-6 --- --- --- --- C-6 --- A-5 --- --- --- |"
    "tB-5 --- --- --- --- --- G#5 --- --- --- E-5 --- --- --- ^^^ --- ";
constexpr const char* kThemeB =
    "D-6 --- --- --- --- --- C-6 --- A-5 --- --- --- --- --- F-5 --- |"
    "--- --- E-5 --- --- --- --- --- C-6 --- --- --- B-5 --- --- --- |"
    "/D-6 --- --- C-6 --- --- A-5 --- --- --- --- --- G-5 --- F-5 --- |"
    "B-5 --- --- --- --- --- --- --- --- --- --- --- G#5 --- --- --- ";
constexpr const char* kThemeB2 =
    "F-5 --- --- D-6 --- --- --- --- C-6 --- A-5 --- --- --- --- --- |"
    "B-5 --- --- --- G-5 --- --- D-5 --- --- --- --- --- --- --- --- |"
    "E-5 --- G-5 --- C-6 --- --- --- --- --- B-5 --- C-6 --- D-6 --- |"
    "E-6 --- --- --- --- --- --- --- B-5 --- --- --- G#5 --- ^^^ --- ";
constexpr const char* kFloatLine =
    "A-4 --- --- --- --- --- E-5 --- --- --- --- --- --- --- --- --- |"
    "/A-5 --- --- --- --- --- --- --- G-5 --- --- --- --- --- --- --- |"
    "B-4 --- --- --- --- --- --- --- --- --- --- --- D-5 --- --- --- |"
    "C-5 --- --- --- --- --- B-4 --- --- --- A-4 --- --- --- ^^^ --- ";
constexpr const char* kThemeC =
    "C-6 --- --- A-5 --- --- F-5 --- --- --- G-5 --- --- C-6 --- --- |"
    "tB-5 --- --- --- --- --- --- --- D-6 --- --- --- B-5 --- G-5 --- |"
    "/C-6 --- --- --- --- --- --- --- E-5 --- --- G-5 --- --- --- --- |"
    "A-5 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kFarewell =
    "A-4 --- --- E-5 --- --- A-5 --- --- --- G-5 --- E-5 --- --- --- |"
    "--- --- --- --- --- --- --- --- C-5 --- --- --- --- --- --- --- |"
    "C-5 --- --- G-5 --- --- C-6 --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- B-4 --- --- --- --- --- --- --- --- --- --- --- ";
constexpr const char* kLastNote =
    "A-4 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- ";

// The counter-melody on the bell, above the lead: it speaks where the lead holds or rests.
constexpr const char* kCounterHint =  // a few high notes before the lead has sung
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "E-7 --- --- --- --- --- --- --- C-7 --- --- --- --- --- --- --- |"
    "B-6 --- --- --- --- --- --- --- G-6 --- --- --- ^^^ --- --- --- ";
constexpr const char* kCounterA =
    "--- --- --- --- --- --- --- --- --- --- --- --- --- C-7 --- B-6 |"
    "A-6 --- --- --- --- --- --- --- --- --- --- --- --- --- C-7 --- |"
    "G-6 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- D-7 --- B-6 --- G-6 ";
constexpr const char* kCounterA2 =
    "E-7 --- --- --- --- --- --- --- --- --- --- --- --- C-7 --- --- |"
    "--- --- --- --- --- --- --- --- A-6 --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- D-7 --- |"
    "--- --- --- --- B-6 --- --- --- --- --- --- --- G#6 --- ^^^ --- ";
// The turns are also played a tone higher at the peak: their bell stays at D-7 and under.
constexpr const char* kCounterB =
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- A-6 --- |"
    "C-7 --- --- --- --- --- B-6 --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- C-7 --- --- --- |"
    "--- --- --- --- B-6 --- --- --- G#6 --- --- --- --- --- --- --- ";
constexpr const char* kCounterB2 =
    "--- --- --- --- --- --- --- --- --- --- --- --- D-7 --- C-7 --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- B-6 --- G-6 --- |"
    "G-6 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- G#6 --- --- --- --- --- --- --- --- --- B-6 --- ";

// ---------------------------------------------------------------------------------------------
// Bass rhythms, one character per row: R root, O octave up, F fifth (upper case held, lower case
// staccato), "." nothing, "^" cut. Where the kick plays on the beat the bass plays between the beats,
// so the two never start together.

using BassLine = std::array<const char*, 4>;
constexpr BassLine kBassNone = {"", "", "", ""};
constexpr BassLine kBassLong = {"R...............", "R...............", "R...............", "R.............^."};
constexpr BassLine kBassWalk = {"..R...r...r...o.", "..R...r...r...o.", "..R...r...r...o.", "..R...r...f..ro."};
constexpr BassLine kBassDrive = {"..r...o...r...o.", "..r...o...r..ro.", "..r...o...r...o.", "..r...o...f..ro."};
constexpr BassLine kBassPush = {"..r..ro...r..ro.", "..r..ro...r..fo.", "..r..ro...r..ro.", "..r..ro...f..oro"};
constexpr BassLine kBassEnd = {"R...............", "", "", ""};
constexpr BassLine kBassHalf = {"..R.....r.......", "..R.....r.......", "..R.....r.......", "..R.....r....o.."};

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

enum class Role { kNone, kIntro, kTheme, kBreakdown, kBuild, kPeak, kEnding };

// What the echo channel plays: nothing, the lead's line a few rows late and softer, or the lead's
// line a third higher in the key, with it (the peak's doubling).
enum class Second { kNone, kEcho, kThirds };

struct Voice {
    const char* line;  // nullptr = silent
    int volume;
};

struct Section {
    const char* name;
    Role role;
    const Progression& chords;
    int transpose;  // semitones, for every pitched voice
    Voice lead;
    Second second;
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
    bool last;             // ends the song after kLastRows rows, on its chord fading out
};

using R = Role;
using S = Second;
constexpr Section kSections[] = {
    // name        role           chords  key lead              second     counter             bass       vol drums             ramp   pad      arp          vol crash  level   last
    {"dawn",       R::kIntro,     kVerse,  0, {nullptr, 0},     S::kNone,  {nullptr, 0},       kBassNone,  0, kDrumsNone,       false, 10, 24, kArpNone,     0, false, 34, 40, false},
    {"stir",       R::kIntro,     kVerse,  0, {nullptr, 0},     S::kNone,  {nullptr, 0},       kBassLong, 31, kDrumsTease,      false, 24, 24, kArpSparse,  24, false, 40, 40, false},
    {"walk",       R::kNone,      kVerse,  0, {nullptr, 0},     S::kNone,  {kCounterHint, 24}, kBassWalk, 34, kDrumsVerse,      false, 20, 20, kArpNone,     0, true,  44, 44, false},
    {"walk on",    R::kNone,      kAnswer, 0, {kIntroLine, 34}, S::kEcho,  {nullptr, 0},       kBassWalk, 34, kDrumsVerseFill,  false, 18, 18, kArpDotted,  24, false, 44, 44, false},
    {"theme",      R::kTheme,     kVerse,  0, {kThemeA, 44},    S::kEcho,  {kCounterA, 24},    kBassDrive,34, kDrumsGroove,     false, 14, 14, kArpNone,     0, true,  42, 42, false},
    {"theme 2",    R::kTheme,     kAnswer, 0, {kThemeA2, 44},   S::kEcho,  {kCounterA2, 20},   kBassDrive,34, kDrumsGroove,     false, 14, 14, kArpNone,     0, false, 42, 42, false},
    {"turn",       R::kTheme,     kTurn,   0, {kThemeB, 44},    S::kEcho,  {kCounterB, 24},    kBassPush, 34, kDrumsGroove,     false, 14, 14, kArpDotted,  20, true,  44, 44, false},
    {"turn 2",     R::kTheme,     kCircle, 0, {kThemeB2, 44},   S::kEcho,  {kCounterB2, 22},   kBassPush, 34, kDrumsGrooveFill, false, 14, 14, kArpDotted,  20, false, 44, 44, false},
    {"float",      R::kBreakdown, kFloat,  0, {kFloatLine, 30}, S::kEcho,  {nullptr, 0},       kBassLong, 26, kDrumsNone,       false, 22, 22, kArpSparse,  24, false, 30, 30, false},
    {"rise",       R::kBuild,     kRise,   0, {nullptr, 0},     S::kNone,  {nullptr, 0},       kBassDrive,32, kDrumsRise,       true,  18, 26, kArpEighths, 30, false, 30, 56, false},
    {"peak",       R::kPeak,      kVerse,  0, {kThemeA, 48},    S::kThirds,{kCounterA, 26},    kBassDrive,36, kDrumsPeak,       false, 14, 14, kArpDotted,  22, true,  64, 64, false},
    {"peak 2",     R::kPeak,      kAnswer, 0, {kThemeA2, 48},   S::kThirds,{kCounterA2, 22},   kBassDrive,36, kDrumsPeak,       false, 14, 14, kArpDotted,  22, false, 64, 64, false},
    {"peak turn",  R::kPeak,      kTurn,   2, {kThemeB, 48},    S::kThirds,{kCounterB, 26},    kBassPush, 36, kDrumsPeak,       false, 14, 14, kArpEighths, 20, true,  64, 64, false},
    {"peak turn 2",R::kPeak,      kCircle, 2, {kThemeB2, 48},   S::kThirds,{kCounterB2, 24},   kBassPush, 36, kDrumsPeakFill,   false, 14, 14, kArpEighths, 20, false, 64, 64, false},
    {"bridge",     R::kNone,      kBridge, 0, {kThemeC, 42},    S::kEcho,  {nullptr, 0},       kBassHalf, 34, kDrumsHalf,       false, 18, 18, kArpSparse,  24, false, 42, 42, false},
    {"home",       R::kTheme,     kVerse,  0, {kThemeA, 44},    S::kEcho,  {kCounterA, 24},    kBassDrive,34, kDrumsGroove,     false, 14, 14, kArpNone,     0, true,  50, 50, false},
    {"home 2",     R::kEnding,    kAnswer, 0, {kThemeA2, 40},   S::kEcho,  {kCounterA2, 20},   kBassWalk, 32, kDrumsThin,       false, 16, 16, kArpDotted,  20, false, 48, 46, false},
    {"farewell",   R::kEnding,    kVerse,  0, {kFarewell, 36},  S::kEcho,  {nullptr, 0},       kBassLong, 29, kDrumsFade,       false, 20, 16, kArpSparse,  18, false, 40, 36, false},
    {"last chord", R::kEnding,    kHome,   0, {kLastNote, 36},  S::kNone,  {nullptr, 0},       kBassEnd,  30, kDrumsLast,       false, 24, 24, kArpNone,     0, true,  40, 40, true},
};

constexpr int kRowsPerBar = 16;
constexpr int kLastRows = 24;  // the last section is cut after this many rows
constexpr int kEchoDelay = 3;  // rows
constexpr std::uint8_t kStaccato = 0xC4;  // cut after 4 of the 6 ticks
constexpr std::uint8_t kGlide = 0x08;     // tone portamento: a fourth in a little over a row
constexpr double kRowSeconds = 2.5 * 6 / 125;  // speed 6, tempo 125

// ---------------------------------------------------------------------------------------------
// Writing the tables into patterns

const Chord& chord(const char* name) {
    for (const Chord& c : kChords)
        if (std::strcmp(c.name, name) == 0) return c;
    throw std::invalid_argument(std::string("unknown chord ") + name);
}

int midi(const char* name) { return s3m::midi_from_name(name); }
int midi_of(std::uint8_t note_byte) { return ((note_byte >> 4) + 1) * 12 + (note_byte & 0x0F); }
std::uint8_t note(const char* name) { return s3m::note_from_midi(midi(name)); }
std::uint8_t note_up(const char* name, int semitones) { return s3m::note_from_midi(midi(name) + semitones); }

// The key's scale from its tonic (A, or A moved by the section's transposition), natural minor; over a
// chord with a raised seventh (E major) the harmonic minor.
int scale_step(int midi_note, int transpose, bool raised, int steps) {
    static constexpr int kNatural[7] = {0, 2, 3, 5, 7, 8, 10};
    static constexpr int kHarmonic[7] = {0, 2, 3, 5, 7, 8, 11};
    const int* scale = raised ? kHarmonic : kNatural;
    const int tonic = 9 + transpose;
    const int from_tonic = ((midi_note - tonic) % 12 + 12) % 12;
    int degree = 0;  // the highest scale note at or under the given one
    for (int d = 0; d < 7; ++d)
        if (scale[d] <= from_tonic) degree = d;
    const int base = midi_note - (from_tonic - scale[degree]);
    const int target = degree + steps;
    return base + scale[target % 7] + 12 * (target / 7) - scale[degree];
}

bool raised_seventh(const Chord& c) {
    for (const char* n : c.pad)
        if (n[1] == '#') return true;
    return false;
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

// Splits a melody into its row tokens, one a row.
std::vector<std::string> melody_rows(const char* text, std::size_t rows = s3m::kRows) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == '|' || *c == 0) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            if (*c == 0) break;
        } else {
            token += *c;
        }
    }
    if (tokens.size() != rows) throw std::invalid_argument("a melody needs " + std::to_string(rows) + " rows");
    return tokens;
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
constexpr Envelope kLeadEnvelope = {0.8, 0.02, 0.75, 4};
constexpr Envelope kBellEnvelope = {1.0, 0.06, 0.3, 0};
constexpr int kTrillRows = 2;

// Writes a melody line on a channel: notes, glides and trills, cuts, the volume envelope of held
// notes and a vibrato that sets in only on long notes and deepens the longer they are held, as a
// singer's does.
void write_melody(s3m::Pattern& p, const Section& s, const char* line, int volume, Instrument ins, Channel ch,
                  const Envelope& env, int rows) {
    if (!line) {
        cut(p, 0, ch);  // nothing rings on from the section before
        return;
    }
    const auto tokens = melody_rows(line);
    int held = -1;  // rows since the sounding note started, -1 = silent
    for (int row = 0; row < rows; ++row) {
        std::string t = tokens[static_cast<std::size_t>(row)];
        if (t == "^^^") {
            cut(p, row, ch);
            held = -1;
            continue;
        }
        if (t != "---") {
            const char ornament = t.size() == 4 ? t[0] : 0;
            if (ornament) t.erase(0, 1);
            if (ornament != 0 && ornament != '/' && ornament != 't')
                throw std::invalid_argument("unknown ornament in " + tokens[static_cast<std::size_t>(row)]);
            const int pitch = midi(t.c_str()) + s.transpose;
            const std::uint8_t n = s3m::note_from_midi(pitch);
            if (ornament == '/' && held >= 0) {
                // Legato: the sounding note bends up or down into the new one without a new attack.
                s3m::Cell& c = p.at(static_cast<std::size_t>(row)).at(ch);
                c.note = n;
                c.volume = volume;
                command(p, row, ch, 'G', kGlide);
            } else {
                play(p, row, ch, n, ins, scaled(volume, env.onset));
            }
            if (ornament == 't') {
                const bool raised = raised_seventh(chord(s.chords[static_cast<std::size_t>(row / kRowsPerBar)]));
                const int up = scale_step(pitch, s.transpose, raised, 1) - pitch;
                for (int r = row; r < std::min(rows, row + kTrillRows); ++r)
                    command(p, r, ch, 'J', static_cast<std::uint8_t>(up << 4));  // note, the step above, note
            }
            held = 0;
            continue;
        }
        if (held < 0) continue;
        ++held;
        volume_at(p, row, ch, held_volume(volume, held, env.sink_per_row, env.floor));
        if (env.vibrato_after && held >= env.vibrato_after && p[static_cast<std::size_t>(row)][ch].command == 0)
            command(p, row, ch, 'H', held >= 2 * env.vibrato_after ? 0x54 : 0x52);
    }
}

// The echo channel follows the lead: kEchoDelay rows later at 0.4 of its volume, or at once a third
// higher at 0.55 (notes, glides, trills, vibrato and cuts all copied).
void write_second(s3m::Pattern& p, const Section& s, int rows) {
    if (s.second == Second::kNone || !s.lead.line) {
        cut(p, 0, kEcho);
        return;
    }
    const bool echo = s.second == Second::kEcho;
    const int delay = echo ? kEchoDelay : 0;
    const double level = echo ? 0.4 : 0.55;
    for (int row = 0; row + delay < rows; ++row) {
        s3m::Cell c = p[static_cast<std::size_t>(row)][kLead];
        if (c.volume >= 0) c.volume = scaled(c.volume, level);
        if (!echo && c.note < s3m::kNoteCut) {
            const bool raised = raised_seventh(chord(s.chords[static_cast<std::size_t>(row / kRowsPerBar)]));
            c.note = s3m::note_from_midi(scale_step(midi_of(c.note), s.transpose, raised, 2));
        }
        p[static_cast<std::size_t>(row + delay)][kEcho] = c;
    }
}

void write_lead(s3m::Pattern& p, const Section& s, int rows) {
    write_melody(p, s, s.lead.line, s.lead.volume, kInsLead, kLead, kLeadEnvelope, rows);
    write_second(p, s, rows);
}

void write_counter(s3m::Pattern& p, const Section& s, int rows) {
    write_melody(p, s, s.counter.line, s.counter.volume, kInsBell, kCounter, kBellEnvelope, rows);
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
        play(p, row, kBass, note_up(root, interval + s.transpose), kInsBass, s.bass_volume);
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
            if (c != '.') play(p, row, kKick, note("C-4"), kInsKick, c == 'X' ? 34 : c == 'x' ? 30 : 20);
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
// softer and swell over the first rows, on top of the section's own ramp. The last chord is struck
// once and left to its fade.
constexpr Channel kPadVoices[3] = {kPad1, kPad2, kPad3};
constexpr Channel kPadTwins[3] = {kChorus1, kChorus2, kChorus3};
using PadNotes = std::array<std::uint8_t, 3>;

PadNotes pad_notes(const Section& s, int bar) {
    const Chord& c = chord(s.chords[static_cast<std::size_t>(bar)]);
    PadNotes n{};
    for (std::size_t v = 0; v < 3; ++v) n[v] = note_up(c.pad[v], s.transpose);
    return n;
}

void write_pad(s3m::Pattern& p, const Section& s, const PadNotes* previous, int rows) {
    constexpr double kSwell[] = {0.7, 0.8, 0.9, 1.0};
    constexpr double kTwinLevel = 0.7;
    constexpr double kPadLevel = 0.75;  // of the section's pad volume, for each of the six channels
    auto level = [&](int row) {
        const int ramp = s.pad_from + (s.pad_to - s.pad_from) * row / (rows - 1);
        const int in_bar = row % kRowsPerBar;
        return scaled(ramp, kPadLevel * (in_bar < 4 && !s.last ? kSwell[in_bar] : 1.0));
    };
    for (int bar = 0; bar * kRowsPerBar < rows; ++bar) {
        const PadNotes now = pad_notes(s, bar);
        const PadNotes before = bar > 0 ? pad_notes(s, bar - 1) : previous ? *previous : PadNotes{};
        for (std::size_t v = 0; v < 3; ++v) {
            // A voice that keeps its note rings on instead of starting again.
            if ((bar > 0 || previous) && before[v] == now[v]) continue;
            play(p, bar * kRowsPerBar, kPadVoices[v], now[v], kInsPad, level(bar * kRowsPerBar));
            play(p, bar * kRowsPerBar, kPadTwins[v], now[v], kInsPadSharp, scaled(level(bar * kRowsPerBar), kTwinLevel));
            // The twin starts where the sample's loop does, so its three inner voices beat out of step with
            // the first copy's instead of adding up with them.
            command(p, bar * kRowsPerBar, kPadTwins[v], 'O', kPadLoopOffset);
        }
    }
    if (s.last) return;
    int written = -1;
    for (int row = 0; row < rows; ++row) {
        const int v = level(row);
        if (v == written) continue;
        for (std::size_t i = 0; i < 3; ++i) {
            volume_at(p, row, kPadVoices[i], v);
            volume_at(p, row, kPadTwins[i], scaled(v, kTwinLevel));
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
            play(p, row, kArp, note_up(c.arp_root, s.transpose), kInsPluck, s.arp_volume);
            sounding = true;
        } else if (t == '.') {
            if (sounding) cut(p, row, kArp);
            sounding = false;
        }
        if (sounding) command(p, row, kArp, 'J', c.arpeggio);  // the chord cycles every tick
    }
}

// The level on each row: from level_from to level_to in a straight line.
std::vector<double> section_gains(const Section& s, int rows) {
    std::vector<double> gains;
    for (int row = 0; row < rows; ++row)
        gains.push_back((s.level_from + (s.level_to - s.level_from) * row / (rows - 1)) / 64.0);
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

// ---------------------------------------------------------------------------------------------
// The ending: every voice struck on the last section's first row fades to silence with volume slides
// that move on every tick (D01: one step of 64 per tick, five a row at speed 6), the chord last, its
// root last of all. A slide row takes five steps; the rows are spaced so that the level falls by about
// as many decibels on every row: close together while the voice is loud, further apart as it quietens.

struct Fade {
    Channel channel;
    int first_row;  // the first row that may slide
    int last_row;   // the slide that reaches silence
};
constexpr Fade kFades[] = {
    {kBass, 2, 10},    {kLead, 3, 14},    {kChorus3, 3, 17}, {kChorus2, 3, 18}, {kChorus1, 3, 19},
    {kPad3, 3, 19},    {kPad2, 3, 20},    {kPad1, 3, 21},
};
constexpr int kSlideStep = 5;  // D01 at speed 6

// Rows on which to slide `volume` down to nothing, the last one on last_row.
std::vector<int> fade_rows(int volume, int first_row, int last_row) {
    const int slides = (volume + kSlideStep - 1) / kSlideStep;
    if (slides > last_row - first_row + 1) throw std::invalid_argument("a fade too loud for its rows");
    // ratio per row so that volume * ratio^(last_row - first_row) = half a slide
    const int span = last_row - first_row;
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        double level = volume;
        for (int r = 0; r < span; ++r) level *= mid;
        (level < 0.5 * kSlideStep ? low : high) = mid;
    }
    std::vector<int> rows;
    double level = volume;
    int next_slide = 0;
    for (int row = first_row; row <= last_row && next_slide < slides; ++row) {
        // Slide once the curve is half a slide under the volume left.
        const int left = volume - kSlideStep * next_slide;
        const int rows_left = last_row - row + 1;
        if (level <= left - 0.5 * kSlideStep || rows_left <= slides - next_slide) {
            rows.push_back(row);
            ++next_slide;
        }
        level *= low;
    }
    if (next_slide != slides || rows.back() != last_row) throw std::logic_error("fade schedule");
    return rows;
}

void write_fades(s3m::Pattern& p, int rows) {
    for (const Fade& f : kFades) {
        const s3m::Cell& strike = p[0][f.channel];
        if (strike.note >= s3m::kNoteCut || strike.volume < 0 || f.last_row >= rows)
            throw std::logic_error("the last chord's voices start on its first row");
        for (int row = 1; row < rows; ++row) {  // no steps in the volume column, no other effect
            s3m::Cell& c = p[static_cast<std::size_t>(row)][f.channel];
            if (c.note != s3m::kNoNote) throw std::logic_error("a note in a fading voice");
            c = s3m::Cell{};
        }
        for (int row : fade_rows(strike.volume, f.first_row, f.last_row)) command(p, row, f.channel, 'D', 0x01);
    }
}

// The last section ends the song on its last row.
void write_control(s3m::Pattern& p, const Section& s, int rows) {
    if (!s.last) return;
    s3m::Cell& c = p.at(static_cast<std::size_t>(rows - 1)).at(kControl);
    c.command = s3m::effect('C');  // break to row 0 of the end of the order list: the song ends here
    c.info = 0;
}

s3m::Pattern compose(const Section& s, const PadNotes* previous_pad) {
    s3m::Pattern p{};
    const int rows = s.last ? kLastRows : s3m::kRows;
    write_drums(p, s, rows);
    write_bass(p, s, rows);
    write_pad(p, s, previous_pad, rows);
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

int section_rows(const Section& s) { return s.last ? kLastRows : s3m::kRows; }

s3m::Song make_song() {
    s3m::Song song;
    song.title = "Aryx";
    song.speed = 6;
    song.tempo = 125;
    song.master_volume = 106;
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
    PadNotes previous_pad{};
    const PadNotes* previous = nullptr;
    Leveller leveller;
    for (const Section& s : kSections) {
        song.orders.push_back(static_cast<std::uint8_t>(song.patterns.size()));
        song.patterns.push_back(compose(s, previous));
        s3m::Pattern& p = song.patterns.back();
        leveller.apply(p, section_gains(s, section_rows(s)));
        if (s.last) write_fades(p, section_rows(s));
        previous_pad = pad_notes(s, 3);
        previous = &previous_pad;
    }
    return song;
}

const char* role_name(Role r) {
    switch (r) {
        case Role::kIntro: return "intro";
        case Role::kTheme: return "theme";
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
        const int rows = section_rows(s);
        std::printf("%.2f %.2f %s %s\n", row * kRowSeconds, (row + rows) * kRowSeconds, role_name(s.role), s.name);
        row += rows;
    }
}

constexpr std::array<const char*, kChannels> kChannelNames = {
    "kick", "snare", "hat", "bass", "pad1", "pad2", "pad3", "chorus1", "chorus2", "chorus3",
    "lead", "echo", "bell", "arp", "crash", "control"};

// Every note the song strikes or glides to, in play order: "TIME BAR ROW CHANNEL MIDI TOP" (the bar
// counted from 0 over the whole song, the row within it; TOP the highest pitch an arpeggio or trill on
// the note reaches), after a line "hook" with the hook's steps in semitones.
void print_notes(const s3m::Song& song) {
    std::printf("hook");
    int previous = -1;
    for (const std::string& t : melody_rows(kHook, kRowsPerBar)) {
        if (t == "---") continue;
        if (previous >= 0) std::printf(" %+d", midi(t.c_str()) - previous);
        previous = midi(t.c_str());
    }
    std::printf("\n");
    int song_row = 0;
    for (std::size_t i = 0; i < song.patterns.size(); ++i) {
        const int rows = section_rows(kSections[i]);
        for (int row = 0; row < rows; ++row, ++song_row)
            for (std::size_t ch = 0; ch < kChannels; ++ch) {
                const s3m::Cell& c = song.patterns[i][static_cast<std::size_t>(row)][ch];
                if (c.note >= s3m::kNoteCut) continue;
                const int pitch = midi_of(c.note);
                const int top = pitch + (c.command == s3m::effect('J') ? std::max(c.info >> 4, c.info & 0x0F) : 0);
                std::printf("%.2f %d %d %s %d %d\n", song_row * kRowSeconds, song_row / kRowsPerBar, song_row % kRowsPerBar,
                            kChannelNames[ch], pitch, top);
            }
    }
}

// Clears every channel not named in the comma-separated list; the song's end (on the control
// channel) stays, so the module lasts as long.
void keep_only(s3m::Song& song, const std::string& names) {
    std::array<bool, kChannels> keep{};
    keep[kControl] = true;
    std::size_t from = 0;
    while (from <= names.size()) {
        const std::size_t comma = std::min(names.find(',', from), names.size());
        const std::string name = names.substr(from, comma - from);
        const auto* found = std::find_if(kChannelNames.begin(), kChannelNames.end(),
                                         [&](const char* n) { return name == n; });
        if (found == kChannelNames.end()) throw std::invalid_argument("no channel named '" + name + "'");
        keep[static_cast<std::size_t>(found - kChannelNames.begin())] = true;
        from = comma + 1;
    }
    for (s3m::Pattern& p : song.patterns)
        for (auto& row : p)
            for (std::size_t ch = 0; ch < kChannels; ++ch)
                if (!keep[ch]) row[ch] = s3m::Cell{};
}

void write_file(const char* path, const std::vector<std::uint8_t>& image) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) throw std::runtime_error(std::string("cannot create ") + path);
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (std::fclose(f) != 0 || !written) throw std::runtime_error(std::string("cannot write ") + path);
}

constexpr const char* kUsage =
    "usage: s3m_composer OUT.s3m\n"
    "       s3m_composer --only CHANNEL[,CHANNEL...] OUT.s3m\n"
    "       s3m_composer --sections\n"
    "       s3m_composer --notes\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const char* out = nullptr;
    try {
        if (args.size() == 1 && args[0] == "--sections") {
            print_sections();
            return 0;
        }
        if (args.size() == 1 && args[0] == "--notes") {
            print_notes(make_song());
            return 0;
        }
        s3m::Song song;
        if (args.size() == 3 && args[0] == "--only") {
            out = argv[3];
            song = make_song();
            keep_only(song, args[1]);
        } else if (args.size() == 1 && args[0][0] != '-') {
            out = argv[1];
            song = make_song();
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
        write_file(out, s3m::write_module(song));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "s3m_composer: %s\n", e.what());
        if (out) std::remove(out);
        return 1;
    }
    return 0;
}
