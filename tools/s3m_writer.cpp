/*
 * Serialises a Song into a Scream Tracker 3 file image held in one growing byte vector.
 * write_module checks the song, fills a zeroed header, then appends orders, pointer tables, pans,
 * instrument headers, packed patterns and sample data. Tables and instrument headers are reserved
 * as zeros first and patched once the offsets they need are known, so the order of the appends
 * matters. The put helpers write little-endian into bytes that already exist, and a failed check
 * throws before any image is returned.
 */
#include "s3m_writer.h"

#include <algorithm>
#include <stdexcept>

namespace s3m {

namespace {

constexpr std::size_t kHeaderSize = 0x60;
constexpr std::size_t kInstrumentSize = 0x50;
// Instrument and pattern paras are 16-bit and libxmp misreads sample data past 1 MiB.
constexpr std::size_t kParaLimit = 0x100000;

// Keeps only the low byte of v. The vector must already reach past at, otherwise at() throws
// std::out_of_range.
void put_u8(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) { out.at(at) = static_cast<std::uint8_t>(v); }
void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put_u8(out, at, v & 0xFF);
    put_u8(out, at + 1, (v >> 8) & 0xFF);
}
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put_u16(out, at, v & 0xFFFF);
    put_u16(out, at + 2, v >> 16);
}
// The text must be shorter than the field, so the zero already in the buffer ends it; that is why
// four-letter tags pass a field of 5. The copy itself has no bounds check, so the target must
// already be allocated.
void put_text(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text, std::size_t field) {
    if (text.size() >= field) throw std::invalid_argument("name too long for its field: " + text);
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}
// Rounds the size up to a multiple of 16: 0x61 becomes 0x70, while 0x70 stays as it is.
void align16(std::vector<std::uint8_t>& out) { out.resize((out.size() + 15) / 16 * 16, 0); }

// A block must be aligned before its offset comes here. Offset 0x100000 would give 0x10000, the
// first value that no longer fits in 16 bits.
std::uint16_t para_of(std::size_t offset) {
    if (offset % 16 != 0 || offset >= kParaLimit) throw std::invalid_argument("block outside the first MiB");
    return static_cast<std::uint16_t>(offset / 16);
}

}  // namespace

// Accepts 12 to 107. Midi 60 gives octave 4, semitone 0, so 0x40; 107 gives 0x7B.
std::uint8_t note_from_midi(int midi) {
    const int octave = midi / 12 - 1;
    if (midi < 12 || octave > 7) throw std::invalid_argument("note outside octaves 0..7: " + std::to_string(midi));
    return static_cast<std::uint8_t>(octave << 4 | midi % 12);
}

int midi_from_name(const std::string& name) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() != 3 || name[0] < 'A' || name[0] > 'G' || (name[1] != '-' && name[1] != '#') || name[2] < '0' ||
        name[2] > '7')
        throw std::invalid_argument("not a note name: '" + name + "'");
    // A sharp is added without wrapping, so "B#3" is semitone 12 and yields 60, the same as "C-4".
    const int semitone = kSemitone[name[0] - 'A'] + (name[1] == '#' ? 1 : 0);
    return (name[2] - '0' + 1) * 12 + semitone;
}

// Each used cell becomes a flag byte, with the channel in the low bits, followed by the fields it
// announces; empty cells take no space. A note and a volume on channel 2 give 0x62 and three more
// bytes. The caller must keep channels within kMaxChannels, the width of a row.
std::vector<std::uint8_t> pack_pattern(const Pattern& pattern, int channels) {
    std::vector<std::uint8_t> out(2, 0);
    for (const auto& row : pattern) {
        for (int ch = 0; ch < channels; ++ch) {
            const Cell& c = row[static_cast<std::size_t>(ch)];
            // Note and instrument share one flag, so an instrument alone is written with kNoNote
            // before it.
            const bool has_note = c.note != kNoNote || c.instrument != 0;
            const bool has_volume = c.volume >= 0;
            const bool has_command = c.command != 0;
            if (!has_note && !has_volume && !has_command) continue;
            if (c.volume > 64) throw std::invalid_argument("volume above 64");
            out.push_back(static_cast<std::uint8_t>(ch | (has_note ? 0x20 : 0) | (has_volume ? 0x40 : 0) |
                                                    (has_command ? 0x80 : 0)));
            if (has_note) {
                out.push_back(c.note);
                out.push_back(c.instrument);
            }
            if (has_volume) out.push_back(static_cast<std::uint8_t>(c.volume));
            if (has_command) {
                out.push_back(c.command);
                out.push_back(c.info);
            }
        }
        // Zero ends the row. It can't be mistaken for a cell on channel 0, since a written cell
        // has at least one flag set. An empty pattern therefore packs to 66 bytes.
        out.push_back(0);
    }
    put_u16(out, 0, static_cast<std::uint32_t>(out.size()));  // the length counts its own two bytes
    return out;
}

std::vector<std::uint8_t> write_module(const Song& song) {
    const std::size_t channels = song.pans.size();
    if (channels == 0 || channels > kMaxChannels) throw std::invalid_argument("1..16 channels");
    if (song.samples.empty() || song.samples.size() > 99) throw std::invalid_argument("1..99 samples");
    if (song.patterns.empty() || song.patterns.size() > 100) throw std::invalid_argument("1..100 patterns");

    std::vector<std::uint8_t> orders = song.orders;
    orders.push_back(255);
    if (orders.size() % 2 != 0) orders.push_back(255);  // ST3 keeps the order count even
    // Checks the caller's list rather than the padded copy, whose 255 markers would fail this
    // test.
    for (std::uint8_t o : song.orders)
        if (o >= song.patterns.size()) throw std::invalid_argument("order names a missing pattern");

    std::vector<std::uint8_t> out(kHeaderSize, 0);
    put_text(out, 0x00, song.title, 28);
    put_u8(out, 0x1C, 0x1A);
    put_u8(out, 0x1D, 16);  // ST3 module
    put_u16(out, 0x20, static_cast<std::uint32_t>(orders.size()));
    put_u16(out, 0x22, static_cast<std::uint32_t>(song.samples.size()));
    put_u16(out, 0x24, static_cast<std::uint32_t>(song.patterns.size()));
    put_u16(out, 0x26, 0);
    put_u16(out, 0x28, 0x1320);  // ST3.20
    put_u16(out, 0x2A, 2);       // unsigned samples
    put_text(out, 0x2C, "SCRM", 5);
    put_u8(out, 0x30, 64);
    put_u8(out, 0x31, song.speed);
    put_u8(out, 0x32, song.tempo);
    if (song.master_volume < 16 || song.master_volume > 127) throw std::invalid_argument("master volume 16..127");
    put_u8(out, 0x33, 0x80u | song.master_volume);
    put_u8(out, 0x34, 16);
    put_u8(out, 0x35, 252);  // a pan table follows the paras
    // Channel types by side, numbered L1, L2 ... and R1, R2 ... as ST3 mixes them.
    int left = 0, right = 0;
    for (std::size_t ch = 0; ch < 32; ++ch) {
        std::uint32_t type = 255;
        if (ch < channels) {
            if (song.pans[ch] > 15) throw std::invalid_argument("pan 0..15");
            // Each side has its own counter: pans 3, 12, 5 give types 0, 8, 1. More than eight on
            // the left would run into the right side's numbers.
            type = song.pans[ch] < 8 ? static_cast<std::uint32_t>(left++) : static_cast<std::uint32_t>(8 + right++);
            if (left > 8 || right > 8) throw std::invalid_argument("at most 8 channels per side");
        }
        put_u8(out, 0x40 + ch, type);
    }

    out.insert(out.end(), orders.begin(), orders.end());
    // Both tables are reserved here because their entries depend on where later blocks land.
    const std::size_t instrument_paras_at = out.size();
    out.resize(out.size() + 2 * song.samples.size(), 0);
    const std::size_t pattern_paras_at = out.size();
    out.resize(out.size() + 2 * song.patterns.size(), 0);
    // Bit 0x20 marks a pan value as present; slots beyond the song's channels stay 0.
    for (std::size_t ch = 0; ch < 32; ++ch) out.push_back(ch < channels ? 0x20 | song.pans[ch] : 0);
    align16(out);

    std::vector<std::size_t> instrument_at;
    for (std::size_t i = 0; i < song.samples.size(); ++i) {
        // Remembers where each header starts, so the sample loop can fill it after placing its
        // data. The header size is a multiple of 16, which keeps the next one aligned.
        instrument_at.push_back(out.size());
        put_u16(out, instrument_paras_at + 2 * i, para_of(out.size()));
        out.resize(out.size() + kInstrumentSize, 0);
    }
    for (std::size_t p = 0; p < song.patterns.size(); ++p) {
        put_u16(out, pattern_paras_at + 2 * p, para_of(out.size()));
        const auto packed = pack_pattern(song.patterns[p], static_cast<int>(channels));
        out.insert(out.end(), packed.begin(), packed.end());
        align16(out);
    }

    for (std::size_t i = 0; i < song.samples.size(); ++i) {
        const Sample& s = song.samples[i];
        const std::size_t length = s.frames.size();
        if (length == 0) throw std::invalid_argument("empty sample " + s.name);
        if (s.loop && (s.loop_begin >= s.loop_end || s.loop_end > length))
            throw std::invalid_argument("loop outside sample " + s.name);
        if (s.volume > 64 || s.c2spd == 0 || s.c2spd > 65535) throw std::invalid_argument("bad sample " + s.name);

        const std::size_t data_at = out.size();
        // Data may end exactly at the limit. As length is at least 1, data_at stays below it.
        if (data_at + 2 * length > kParaLimit) throw std::invalid_argument("sample data past the first MiB");
        for (std::int16_t v : s.frames) {
            // Shifts signed to unsigned: -32768 becomes 0, 0 becomes 0x8000 and 32767 becomes
            // 0xFFFF.
            const std::uint32_t u = static_cast<std::uint16_t>(v + 32768);
            out.push_back(static_cast<std::uint8_t>(u & 0xFF));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
        align16(out);

        const std::size_t h = instrument_at[i];
        // The pointer is split into a high byte and a low word, unlike the 16-bit paras. The limit
        // checked above keeps the high byte at 0.
        const std::size_t memseg = data_at / 16;
        put_u8(out, h + 0x00, 1);  // PCM
        put_u8(out, h + 0x0D, static_cast<std::uint32_t>(memseg >> 16));
        put_u16(out, h + 0x0E, static_cast<std::uint32_t>(memseg & 0xFFFF));
        // Length and loop points count frames, not bytes.
        put_u32(out, h + 0x10, static_cast<std::uint32_t>(length));
        put_u32(out, h + 0x14, s.loop ? s.loop_begin : 0);
        put_u32(out, h + 0x18, s.loop ? s.loop_end : 0);
        put_u8(out, h + 0x1C, s.volume);
        put_u8(out, h + 0x1F, (s.loop ? 1u : 0u) | 4u);  // 16-bit
        put_u32(out, h + 0x20, s.c2spd);
        put_u16(out, h + 0x28, 1);  // as ST3's SB driver marks a used sample
        put_text(out, h + 0x30, s.name, 28);
        put_text(out, h + 0x4C, "SCRS", 5);
    }
    return out;
}

}  // namespace s3m
