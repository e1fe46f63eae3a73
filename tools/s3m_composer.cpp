// Composes the show's music and writes it as a Scream Tracker 3 module: s3m_composer <out.s3m>
//
// A minor, 125 BPM, 16 rows per bar, 4 bars per pattern (7.68 s). The arrangement follows the show:
// every section is one pattern, so the pictures can change exactly where the music does.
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

enum Channel { kKick, kSnare, kHat, kBass, kPad1, kPad2, kPad3, kLead, kEcho, kArp, kCrash, kControl, kChannels };
// Pan 0 (left) .. 15 (right), per channel above.
constexpr std::array<std::uint8_t, kChannels> kPans = {7, 8, 10, 7, 3, 8, 12, 6, 11, 4, 9, 8};

enum Instrument : std::uint8_t { kInsKick = 1, kInsSnare, kInsClosedHat, kInsOpenHat, kInsCrash, kInsBass, kInsPad,
                                 kInsLead, kInsPluck };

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
// Melodies, one token per row: a note, "---" to hold, "^^^" to cut; "|" marks the bars.

constexpr const char* kThemeA =
    "A-4 --- --- C-5 --- --- E-5 --- --- --- --- --- D-5 --- C-5 --- |"
    "A-4 --- --- --- --- --- --- --- G-4 --- A-4 --- C-5 --- --- --- |"
    "G-4 --- --- C-5 --- --- E-5 --- --- --- --- --- G-5 --- --- --- |"
    "D-5 --- --- --- --- --- B-4 --- G-4 --- --- --- --- --- ^^^ --- ";
constexpr const char* kThemeA2 =
    "A-4 --- --- C-5 --- --- E-5 --- --- --- A-5 --- G-5 --- E-5 --- |"
    "F-5 --- --- --- E-5 --- C-5 --- --- --- A-4 --- C-5 --- --- --- |"
    "G-4 --- --- C-5 --- --- E-5 --- --- --- G-5 --- A-5 --- G-5 --- |"
    "D-5 --- --- --- --- --- --- --- B-4 --- D-5 --- E-5 --- --- --- ";
constexpr const char* kThemeB =
    "F-5 --- --- --- --- --- E-5 --- D-5 --- --- --- A-4 --- --- --- |"
    "C-5 --- --- --- --- --- B-4 --- A-4 --- --- --- --- --- E-4 --- |"
    "A-4 --- --- --- C-5 --- --- --- F-5 --- --- --- --- --- E-5 --- |"
    "E-5 --- --- --- --- --- --- --- G#4 --- --- --- B-4 --- --- --- ";
constexpr const char* kThemeB2 =
    "F-5 --- --- --- --- --- E-5 --- D-5 --- --- --- A-5 --- --- --- |"
    "G-5 --- --- --- E-5 --- --- --- C-5 --- --- --- A-4 --- --- --- |"
    "C-5 --- --- --- F-5 --- --- --- A-5 --- --- --- G-5 --- F-5 --- |"
    "E-5 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kFloatLine =
    "--- --- --- --- --- --- --- --- C-6 --- --- --- A-5 --- --- --- |"
    "B-5 --- --- --- --- --- --- --- G-5 --- --- --- D-5 --- --- --- |"
    "E-5 --- --- --- --- --- --- --- G-5 --- --- --- B-5 --- --- --- |"
    "A-5 --- --- --- --- --- --- --- --- --- --- --- ^^^ --- --- --- ";
constexpr const char* kThemeC =
    "A-5 --- --- --- G-5 --- --- --- F-5 --- --- --- E-5 --- --- --- |"
    "D-5 --- --- --- --- --- --- --- B-4 --- --- --- D-5 --- --- --- |"
    "C-5 --- --- --- E-5 --- --- --- G-5 --- --- --- --- --- --- --- |"
    "A-5 --- --- --- --- --- --- --- --- --- --- --- G-5 --- E-5 --- ";
constexpr const char* kFarewell =
    "A-4 --- --- C-5 --- --- E-5 --- --- --- --- --- D-5 --- C-5 --- |"
    "A-4 --- --- --- --- --- --- --- --- --- --- --- --- --- ^^^ --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- E-5 --- --- --- --- --- ^^^ --- ";
constexpr const char* kLastNote =
    "A-4 --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- |"
    "--- --- --- --- --- --- --- --- --- --- --- --- --- --- --- --- ";

// ---------------------------------------------------------------------------------------------
// Bass rhythms, one character per row: R root, O octave up, F fifth (upper case held, lower case
// staccato), "." nothing, "^" cut.

using BassLine = std::array<const char*, 4>;
constexpr BassLine kBassNone = {"", "", "", ""};
constexpr BassLine kBassLong = {"R...............", "R...............", "R...............", "R.............^."};
constexpr BassLine kBassWalk = {"R.....r.R...o...", "R.....r.R...o...", "R.....r.R...o...", "R.....r.R...f.o."};
constexpr BassLine kBassDrive = {"r.r.o.r.r.r.o.r.", "r.r.o.r.r.r.o.r.", "r.r.o.r.r.r.o.r.", "r.r.o.r.r.r.o.f."};
constexpr BassLine kBassPush = {"R..r..o.R..r.o.r", "R..r..o.R..r.o.r", "R..r..o.R..r.o.r", "R..r..o.r.r.o.fo"};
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
    {"x...x...x.x.x.x.", "....X...x.x.xxXX", "oxXxoxXx........"},
}};
constexpr DrumLine kDrumsBreath = {{
    kSilentBar,
    kSilentBar,
    {"", "", "..o...o...o...o."},
    {"", "", "o.o.o.o.o.o.o.o."},
}};
// The snare roll of the build-up gets louder row by row (see kRampSnare).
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
// The arrangement: one section per pattern, in play order. Volumes are 0..64.

struct Section {
    const char* name;
    const Progression& chords;
    const char* lead;
    int lead_volume;
    bool echo;
    const BassLine& bass;
    int bass_volume;
    const DrumLine& drums;
    bool ramp_snare;
    int pad_from, pad_to;  // pad volume at the first and the last row
    ArpLine arp;
    int arp_volume;
    bool crash;
    bool last;             // fades out and ends the song after 24 rows
};

constexpr Section kSections[] = {
    // name        chords   lead       vol echo  bass       vol drums             ramp   pad      arp          vol crash  last
    {"dawn",       kVerse,  nullptr,    0, false, kBassNone,  0, kDrumsNone,       false,  4, 30, kArpNone,     0, false, false},
    {"stir",       kVerse,  nullptr,    0, false, kBassLong, 36, kDrumsTease,      false, 30, 30, kArpSparse,  24, false, false},
    {"walk",       kVerse,  nullptr,    0, false, kBassWalk, 40, kDrumsVerse,      false, 26, 26, kArpNone,     0, true,  false},
    {"walk on",    kVerse,  nullptr,    0, false, kBassWalk, 40, kDrumsVerseFill,  false, 26, 26, kArpDotted,  28, false, false},
    {"theme",      kVerse,  kThemeA,   40, true,  kBassDrive,40, kDrumsGroove,     false, 22, 22, kArpNone,     0, true,  false},
    {"theme 2",    kVerse,  kThemeA2,  40, true,  kBassDrive,40, kDrumsGroove,     false, 22, 22, kArpNone,     0, false, false},
    {"turn",       kTurn,   kThemeB,   40, true,  kBassPush, 40, kDrumsGroove,     false, 22, 22, kArpDotted,  22, true,  false},
    {"turn 2",     kTurn,   kThemeB2,  40, true,  kBassPush, 40, kDrumsGrooveFill, false, 22, 22, kArpDotted,  22, false, false},
    {"float",      kFloat,  kFloatLine,32, true,  kBassLong, 34, kDrumsBreath,     false, 30, 30, kArpEighths, 34, false, false},
    {"rise",       kRise,   nullptr,    0, false, kBassDrive,38, kDrumsRise,       true,  24, 34, kArpEighths, 34, false, false},
    {"peak",       kVerse,  kThemeA,   46, true,  kBassDrive,42, kDrumsPeak,       false, 22, 22, kArpDotted,  28, true,  false},
    {"peak 2",     kVerse,  kThemeA2,  46, true,  kBassDrive,42, kDrumsPeak,       false, 22, 22, kArpDotted,  28, false, false},
    {"peak turn",  kTurn,   kThemeB,   46, true,  kBassPush, 42, kDrumsPeak,       false, 22, 22, kArpEighths, 26, true,  false},
    {"peak turn 2",kTurn,   kThemeB2,  46, true,  kBassPush, 42, kDrumsPeakFill,   false, 22, 22, kArpEighths, 26, false, false},
    {"bridge",     kBridge, kThemeC,   40, true,  kBassHalf, 40, kDrumsHalf,       false, 26, 26, kArpSparse,  26, false, false},
    {"home",       kVerse,  kThemeA,   42, true,  kBassDrive,40, kDrumsGroove,     false, 22, 22, kArpNone,     0, true,  false},
    {"home 2",     kVerse,  kThemeA2,  38, true,  kBassWalk, 38, kDrumsThin,       false, 24, 24, kArpDotted,  22, false, false},
    {"farewell",   kVerse,  kFarewell, 34, true,  kBassLong, 34, kDrumsFade,       false, 28, 20, kArpSparse,  20, false, false},
    {"last chord", kHome,   kLastNote, 34, false, kBassEnd,  40, kDrumsLast,       false, 30, 30, kArpNone,     0, true,  true},
};

constexpr int kRowsPerBar = 16;
constexpr int kLastRows = 24;  // the last section is cut after this many rows
constexpr int kEchoDelay = 3;  // rows
constexpr std::uint8_t kVibrato = 0x53;
constexpr std::uint8_t kStaccato = 0xC4;  // cut after 4 of the 6 ticks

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
void volume(s3m::Pattern& p, int row, Channel ch, int v) { p.at(static_cast<std::size_t>(row)).at(ch).volume = v; }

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

void write_lead(s3m::Pattern& p, const Section& s, int rows) {
    if (!s.lead) {
        cut(p, 0, kLead);  // nothing rings on from the section before
        cut(p, 0, kEcho);
        return;
    }
    const auto tokens = melody_rows(s.lead);
    int held = -1;  // rows since the sounding note started, -1 = silent
    for (int row = 0; row < rows; ++row) {
        const std::string& t = tokens[static_cast<std::size_t>(row)];
        const int echo_row = row + kEchoDelay;
        const bool echo = s.echo && echo_row < rows;
        if (t == "^^^") {
            cut(p, row, kLead);
            if (echo) cut(p, echo_row, kEcho);
            held = -1;
        } else if (t != "---") {
            play(p, row, kLead, note(t.c_str()), kInsLead, s.lead_volume);
            if (echo) play(p, echo_row, kEcho, note(t.c_str()), kInsLead, scaled(s.lead_volume, 0.4));
            held = 0;
        } else if (held >= 0 && ++held >= 2) {
            // Vibrato only on notes held a while, as a singer would.
            command(p, row, kLead, 'H', kVibrato);
            if (echo) command(p, echo_row, kEcho, 'H', kVibrato);
        }
    }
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
            if (c != '.') play(p, row, kKick, note("C-4"), kInsKick, c == 'X' ? 64 : c == 'x' ? 56 : 36);
        }
        if (*bar.snare) {
            const char c = bar.snare[at];
            if (c != '.') {
                int v = c == 'X' ? 64 : c == 'x' ? 50 : 26;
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
    if (s.crash) play(p, 0, kCrash, note("C-4"), kInsCrash, 36);
}

void write_pad(s3m::Pattern& p, const Section& s, const char* previous_chord, int rows) {
    const Channel voices[3] = {kPad1, kPad2, kPad3};
    for (int bar = 0; bar * kRowsPerBar < rows; ++bar) {
        const Chord& now = chord(s.chords[static_cast<std::size_t>(bar)]);
        const Chord* before = bar > 0 ? &chord(s.chords[static_cast<std::size_t>(bar - 1)])
                                      : previous_chord ? &chord(previous_chord) : nullptr;
        for (int v = 0; v < 3; ++v) {
            // A voice that keeps its note rings on instead of starting again.
            if (before && std::strcmp(before->pad[static_cast<std::size_t>(v)], now.pad[static_cast<std::size_t>(v)]) == 0)
                continue;
            play(p, bar * kRowsPerBar, voices[v], note(now.pad[static_cast<std::size_t>(v)]), kInsPad, s.pad_from);
        }
    }
    for (int row = 0; row < rows; ++row) {
        const int v = s.pad_from + (s.pad_to - s.pad_from) * row / (rows - 1);
        for (Channel ch : voices)
            if (s.pad_from != s.pad_to || row == 0) volume(p, row, ch, v);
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

// The last section: a global fade over its rows, then the song ends.
void write_ending(s3m::Pattern& p, int rows) {
    for (int row = 0; row < rows; ++row) {
        const int v = 64 - (63 * row) / (rows - 1);  // 64 .. 1
        command(p, row, kControl, 'V', static_cast<std::uint8_t>(v));
    }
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
    if (s.last) write_ending(p, rows);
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
    song.master_volume = 68;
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
        sample("lead", synth::make_lead(), synth::kTonalC2Spd),
        sample("pluck", synth::make_pluck(), synth::kTonalC2Spd),
    };
    const char* previous_chord = nullptr;
    for (const Section& s : kSections) {
        song.orders.push_back(static_cast<std::uint8_t>(song.patterns.size()));
        song.patterns.push_back(compose(s, previous_chord));
        previous_chord = s.chords[3];
    }
    return song;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: s3m_composer <out.s3m>\n");
        return 2;
    }
    try {
        const std::vector<std::uint8_t> image = s3m::write_module(make_song());
        std::FILE* f = std::fopen(argv[1], "wb");
        if (!f) throw std::runtime_error(std::string("cannot create ") + argv[1]);
        const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
        if (std::fclose(f) != 0 || !written) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "s3m_composer: %s\n", e.what());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
