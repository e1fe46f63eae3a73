/*
 * The FSOUND, FMUSIC and music calls forward to one current backend, either a chosen one or the
 * device backend. The internal part serves such backends: load_module reads and checks a file,
 * SongTable owns the resulting songs and gives out their addresses as handles, and SongTransport
 * changes their playback state under a Guard. Failures come back as null or 0 where a handle is
 * unknown or a file does not load.
 */
#include "sound.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <streambuf>

#include "file_read.h"
#include "paths.h"
#include "sound_module.h"

namespace {

// Borrowed, not owned: a chosen backend must outlive its use here. Null selects the device
// backend.
SoundBackend* g_chosen = nullptr;

SoundBackend& default_backend() {
    // Built on first use, so a program that sets its own backend before any sound call never
    // creates the device one.
    static const std::unique_ptr<SoundBackend> device = make_device_sound_backend();
    return *device;
}

// libopenmpt reports loader details on a log stream; the show reports nothing about music.
class NullBuffer : public std::streambuf {
protected:
    // Returning eof would signal a failed write, so an eof argument is answered with 0 and other
    // characters are accepted and dropped.
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
};

// Little-endian, low byte first: bytes 34 12 give 0x1234. There is no bounds check, so callers
// must first establish that both bytes exist.
std::uint32_t u16_at(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at] | f[at + 1] << 8);
}
std::uint32_t u32_at(const std::vector<std::uint8_t>& f, std::size_t at) { return u16_at(f, at) | u16_at(f, at + 2) << 16; }

}  // namespace

void set_sound_backend(SoundBackend* backend) { g_chosen = backend; }
// Looked up afresh on each call, so switching backends between calls sends existing handles to the
// new one.
SoundBackend& sound_backend() { return g_chosen ? *g_chosen : default_backend(); }

signed char FSOUND_SetOutput(int output_type) { return sound_backend().set_output(output_type); }
signed char FSOUND_SetDriver(int driver) { return sound_backend().set_driver(driver); }
signed char FSOUND_Init(int mix_rate, int max_software_channels, unsigned int flags) {
    return sound_backend().init(mix_rate, max_software_channels, flags);
}
FMUSIC_MODULE* FMUSIC_LoadSong(const char* path) { return sound_backend().load_song(path); }
signed char FMUSIC_PlaySong(FMUSIC_MODULE* module) { return sound_backend().play_song(module); }
signed char FMUSIC_IsPlaying(FMUSIC_MODULE* module) { return sound_backend().is_playing(module); }
signed char FMUSIC_StopSong(FMUSIC_MODULE* module) { return sound_backend().stop_song(module); }
signed char FMUSIC_FreeSong(FMUSIC_MODULE* module) { return sound_backend().free_song(module); }
void FSOUND_Close() { sound_backend().close(); }
signed char music_seek(FMUSIC_MODULE* module, std::uint32_t ms) { return sound_backend().seek_song(module, ms); }
signed char music_set_paused(FMUSIC_MODULE* module, bool paused) { return sound_backend().set_paused(module, paused); }

namespace sound_internal {

// Follows the offsets in an S3M header and reports whether each block they name lies wholly inside
// the file. Every read is preceded by a range test that covers it.
bool s3m_is_complete(const std::vector<std::uint8_t>& f) {
    // The sum is taken in 64 bits, so large offsets and lengths from the file cannot wrap round to
    // a small value.
    const auto holds = [&](std::uint64_t begin, std::uint64_t length) { return begin + length <= f.size(); };
    if (!holds(0, 0x60) || f[0x2C] != 'S' || f[0x2D] != 'C' || f[0x2E] != 'R' || f[0x2F] != 'M') return false;
    const std::uint32_t orders = u16_at(f, 0x20), instruments = u16_at(f, 0x22), patterns = u16_at(f, 0x24);
    // The order list takes one byte per entry after the 0x60-byte header; the two-byte instrument
    // and pattern pointers follow it, then 32 panning bytes if byte 0x35 is 252.
    const std::uint64_t paras = 0x60 + orders;
    if (!holds(paras, 2ull * (instruments + patterns) + (f[0x35] == 252 ? 32 : 0))) return false;
    for (std::uint32_t i = 0; i < instruments; ++i) {
        // Pointers count 16-byte paragraphs: 0x0020 means file offset 0x200.
        const std::uint64_t at = 16ull * u16_at(f, paras + 2 * i);
        if (!holds(at, 0x50)) return false;
        if (f[at] != 1) continue;  // only PCM instruments carry sample data
        // The sample pointer has 24 bits with its high byte stored first: 0x01 and then the word
        // 0x0002 give paragraph 0x10002, offset 0x100020.
        const std::uint64_t data = 16ull * (static_cast<std::uint64_t>(f[at + 0x0D]) << 16 | u16_at(f, at + 0x0E));
        const std::uint8_t flags = f[at + 0x1F];
        // The length counts sample frames. Flag 4 (16-bit) and flag 2 (stereo) each double it, so
        // 1000 frames with both set need 4000 bytes.
        const std::uint64_t bytes = static_cast<std::uint64_t>(u32_at(f, at + 0x10)) * ((flags & 4) ? 2 : 1) *
                                    ((flags & 2) ? 2 : 1);
        if (!holds(data, bytes)) return false;
    }
    for (std::uint32_t p = 0; p < patterns; ++p) {
        const std::uint64_t at = 16ull * u16_at(f, paras + 2 * instruments + 2 * p);
        if (at == 0) continue;  // an empty pattern
        // A pattern starts with its own packed length, so two bytes must exist before that word is
        // read. A stored length below 2 is treated as 2.
        if (!holds(at, 2) || !holds(at, std::max<std::uint32_t>(u16_at(f, at), 2))) return false;
    }
    return true;
}

std::unique_ptr<openmpt::module> load_module(const char* path) {
    if (!path) return nullptr;
    try {  // a directory, a read error, a file libopenmpt rejects, memory: all mean no song
        std::vector<std::uint8_t> file;
        try {
            const std::string bytes = read_bounded_file(path, kModuleMaxBytes);
            file.assign(bytes.begin(), bytes.end());
        } catch (const FileReadError& e) {
            // Only a file too large to be a module is worth a word; the rest is silence as always.
            if (e.kind() == FileReadError::Kind::TooLarge)
                std::fprintf(stderr, "%s: %s; no music\n", program_name().c_str(), e.what());
            return nullptr;
        }
        if (file.empty()) return nullptr;
        // The size test comes first because the iterators at 0x2C and 0x30 are valid only in a
        // file that long.
        const bool looks_s3m = file.size() >= 0x30 && std::equal(file.begin() + 0x2C, file.begin() + 0x30, "SCRM");
        if (looks_s3m && !s3m_is_complete(file)) return nullptr;
        NullBuffer sink;
        std::ostream log(&sink);
        auto module = std::make_unique<openmpt::module>(file, log);
        // Zero repeats means one pass, after which reads come back short; the loop in seek relies
        // on that to notice the end.
        module->set_repeat_count(0);
        return module;
    } catch (...) {
        return nullptr;
    }
}

FMUSIC_MODULE* SongTable::add(std::unique_ptr<openmpt::module> module) {
    if (!module) return nullptr;
    // Each Song has its own allocation, so its address, which is the handle, stays the same when
    // the vector grows.
    songs_.push_back(std::make_unique<Song>(Song{std::move(module), false}));
    return reinterpret_cast<FMUSIC_MODULE*>(songs_.back().get());
}

Song* SongTable::find(FMUSIC_MODULE* handle) const {
    if (!handle) return nullptr;
    // The handle is only compared, never followed, so an unknown pointer yields null instead of a
    // bad read.
    for (const auto& s : songs_)
        if (reinterpret_cast<FMUSIC_MODULE*>(s.get()) == handle) return s.get();
    return nullptr;
}

void seek(Song& song, std::uint32_t ms, int rate) {
    // Without it notes struck before the target stay silent until their next trigger.
    song.module->ctl_set_boolean("seek.sync_samples", true);
    const double target = ms / 1000.0;
    // The library lands on the start of a row, often the one after the target: aim earlier until it
    // lands at or before it, then play the rest of the way into nothing.
    double reached = song.module->set_position_seconds(target);
    // With a target of 10.0 s and a landing at 10.1, the next aim is 9.75; a landing at 9.7 ends
    // the loop. The step doubles from 0.25 to 32, so there are at most eight retries.
    for (double back = 0.25; reached > target && back < 64.0; back *= 2)
        reached = song.module->set_position_seconds(std::max(0.0, target - back));
    // The gap becomes frames, rounded to nearest: 0.3 s at 48000 Hz is 14400. If every retry still
    // landed late, nothing is skipped.
    std::uint64_t skip = reached < target ? static_cast<std::uint64_t>((target - reached) * rate + 0.5) : 0;
    std::vector<float> scratch(2 * 1024);
    while (skip > 0) {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(skip, 1024));
        // Fewer frames than asked for means the song ended before the target.
        if (song.module->read_interleaved_stereo(rate, frames, scratch.data()) < frames) break;
        skip -= frames;
    }
}

void SongTable::remove(FMUSIC_MODULE* handle) {
    std::erase_if(songs_, [&](const auto& s) { return reinterpret_cast<FMUSIC_MODULE*>(s.get()) == handle; });
}

signed char SongTransport::play(FMUSIC_MODULE* handle) {
    Song* song = songs_.find(handle);
    if (!song) return 0;
    Guard guard(*this);
    // Only one song plays at a time, so the previous one loses its flag and reports as not
    // playing. Replaying the current song restarts it from the beginning and lifts a pause.
    if (playing_ && playing_ != song) playing_->playing = false;
    song->module->set_position_seconds(0.0);
    song->playing = true;
    song->paused = false;
    playing_ = song;
    return 1;
}

signed char SongTransport::seek_to(FMUSIC_MODULE* handle, std::uint32_t ms) {
    Song* song = songs_.find(handle);
    if (!song) return 0;
    Guard guard(*this);
    try {
        seek(*song, ms, rate_);
    } catch (...) {
        return 0;
    }
    return 1;
}

signed char SongTransport::pause(FMUSIC_MODULE* handle, bool paused) {
    Song* song = songs_.find(handle);
    if (!song) return 0;
    Guard guard(*this);
    // The playing flag is left alone, so a paused song still reports as playing.
    song->paused = paused;
    return 1;
}

signed char SongTransport::playing(FMUSIC_MODULE* handle) {
    const Song* song = songs_.find(handle);
    if (!song) return 0;
    Guard guard(*this);
    return song->playing ? 1 : 0;
}

signed char SongTransport::stop(FMUSIC_MODULE* handle) {
    Song* song = songs_.find(handle);
    if (!song) return 0;
    Guard guard(*this);
    // The position is not rewound here; play does that at the next start.
    song->playing = false;
    if (playing_ == song) playing_ = nullptr;
    return 1;
}

signed char SongTransport::release(FMUSIC_MODULE* handle) {
    if (!songs_.find(handle)) return 0;
    // Stopping first clears playing_ if it points at this song; otherwise remove would destroy the
    // Song and leave that pointer dangling.
    stop(handle);
    songs_.remove(handle);
    return 1;
}

void SongTransport::stop_all() {
    Guard guard(*this);
    // The songs stay in the table, so their handles remain valid and can be played again.
    if (playing_) playing_->playing = false;
    playing_ = nullptr;
}

}  // namespace sound_internal
