// What the sound backends share: loading a module file and the table of loaded songs.
// Private to platform/: only the backends include it (libopenmpt is not part of the public interface).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "sound.h"

namespace sound_internal {

// The whole file as a module that plays once; null when the file is missing, unreadable, empty,
// not a module, or an S3M file shorter than the blocks its header points to.
std::unique_ptr<openmpt::module> load_module(const char* path);

// libopenmpt plays a cut-off S3M without complaint, so the loader checks the file itself.
bool s3m_is_complete(const std::vector<std::uint8_t>& file);

struct Song {
    std::unique_ptr<openmpt::module> module;
    bool playing = false;
    bool paused = false;                    // playing, but nothing is rendered and the position holds
};

// Moves the song to ms of song time, notes already sounding there included, for output at rate Hz.
void seek(Song& song, std::uint32_t ms, int rate);

// Owns the loaded songs; a handle is the song's address, and only handles in the table are honoured.
class SongTable {
public:
    FMUSIC_MODULE* add(std::unique_ptr<openmpt::module> module);
    Song* find(FMUSIC_MODULE* handle) const;        // null for null or unknown handles
    void remove(FMUSIC_MODULE* handle);
private:
    std::vector<std::unique_ptr<Song>> songs_;
};

// The loaded songs and the one that plays, as every backend controls them. A backend with an
// audio thread overrides lock/unlock so that the thread never sees a change half made.
class SongTransport {
public:
    explicit SongTransport(int rate) : rate_(rate) {}
    virtual ~SongTransport() = default;

    FMUSIC_MODULE* add(std::unique_ptr<openmpt::module> module) { return songs_.add(std::move(module)); }
    signed char play(FMUSIC_MODULE* handle);           // from the start; another playing song stops
    signed char seek_to(FMUSIC_MODULE* handle, std::uint32_t ms);
    signed char pause(FMUSIC_MODULE* handle, bool paused);
    signed char playing(FMUSIC_MODULE* handle);
    signed char stop(FMUSIC_MODULE* handle);
    signed char release(FMUSIC_MODULE* handle);
    void stop_all();

    // Renders the playing song into out (interleaved stereo), silence past its end; a song that
    // ends here stops and is not restarted. Call with the lock held (the audio thread has it).
    template <class Sample>
    void render(Sample* out, std::size_t frames) {
        std::size_t done = 0;
        if (playing_ && !playing_->paused) {
            try {
                done = playing_->module->read_interleaved_stereo(rate_, frames, out);
            } catch (...) {
                done = 0;
            }
            if (done < frames) {
                playing_->playing = false;
                playing_ = nullptr;
            }
        }
        std::fill(out + 2 * done, out + 2 * frames, Sample{0});
    }

protected:
    void set_rate(int rate) { rate_ = rate; }
    virtual void lock() {}
    virtual void unlock() {}

private:
    struct Guard {
        explicit Guard(SongTransport& t) : t_(t) { t_.lock(); }
        ~Guard() { t_.unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        SongTransport& t_;
    };

    SongTable songs_;
    int rate_;
    Song* playing_ = nullptr;  // read by the audio thread
};

}  // namespace sound_internal
