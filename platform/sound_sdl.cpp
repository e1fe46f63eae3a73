// The SDL audio device: libopenmpt renders the playing song from SDL's audio callback.
// libopenmpt's module is not thread-safe, so while the device runs only the callback touches a module;
// the main thread holds the device lock for every change to a song or to which song plays.
#include <SDL.h>

#include <cstring>

#include "sound_module.h"

namespace {

using sound_internal::Song;

class AudioSubsystem {
public:
    AudioSubsystem() : ok_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~AudioSubsystem() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;
    bool ok() const { return ok_; }
private:
    bool ok_;
};

class AudioDevice {
public:
    AudioDevice(const SDL_AudioSpec& want, void* user, SDL_AudioCallback callback) {
        SDL_AudioSpec spec = want;
        spec.callback = callback;
        spec.userdata = user;
        // No allowed changes: SDL converts to the device, so the callback always gets this format.
        id_ = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    }
    ~AudioDevice() {
        if (id_ != 0) SDL_CloseAudioDevice(id_);
    }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    SDL_AudioDeviceID id() const { return id_; }
private:
    SDL_AudioDeviceID id_ = 0;
};

// Holds the device's callback off while the main thread changes what it reads.
class DeviceLock {
public:
    explicit DeviceLock(SDL_AudioDeviceID id) : id_(id) {
        if (id_ != 0) SDL_LockAudioDevice(id_);
    }
    ~DeviceLock() {
        if (id_ != 0) SDL_UnlockAudioDevice(id_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
private:
    SDL_AudioDeviceID id_;
};

class SdlSoundBackend final : public SoundBackend {
public:
    ~SdlSoundBackend() override { close(); }

    signed char set_output(int) override { return 1; }
    signed char set_driver(int) override { return 1; }

    signed char init(int mix_rate, int, unsigned int) override {
        close();
        if (mix_rate < 8000 || mix_rate > 192000) return 0;
        subsystem_ = std::make_unique<AudioSubsystem>();
        if (!subsystem_->ok()) {
            subsystem_.reset();
            return 0;
        }
        SDL_AudioSpec want{};
        want.freq = mix_rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        rate_ = mix_rate;
        device_ = std::make_unique<AudioDevice>(want, this, &SdlSoundBackend::fill);
        if (device_->id() == 0) {
            device_.reset();
            subsystem_.reset();
            return 0;
        }
        SDL_PauseAudioDevice(device_->id(), 0);  // silence until a song plays
        return 1;
    }

    FMUSIC_MODULE* load_song(const char* path) override {
        if (!device_) return nullptr;  // no device, no song: the show runs silently
        return songs_.add(sound_internal::load_module(path));
    }

    signed char play_song(FMUSIC_MODULE* handle) override {
        Song* song = songs_.find(handle);
        if (!song || !device_) return 0;
        DeviceLock lock(device_id());
        if (playing_ && playing_ != song) playing_->playing = false;
        song->module->set_position_seconds(0.0);
        song->playing = true;
        song->paused = false;
        playing_ = song;
        return 1;
    }

    signed char seek_song(FMUSIC_MODULE* handle, std::uint32_t ms) override {
        Song* song = songs_.find(handle);
        if (!song) return 0;
        DeviceLock lock(device_id());
        try {
            sound_internal::seek(*song, ms, rate_);
        } catch (...) {
            return 0;
        }
        return 1;
    }

    signed char set_paused(FMUSIC_MODULE* handle, bool paused) override {
        Song* song = songs_.find(handle);
        if (!song) return 0;
        DeviceLock lock(device_id());
        song->paused = paused;
        return 1;
    }

    signed char is_playing(FMUSIC_MODULE* handle) override {
        const Song* song = songs_.find(handle);
        if (!song) return 0;
        DeviceLock lock(device_id());
        return song->playing ? 1 : 0;
    }

    signed char stop_song(FMUSIC_MODULE* handle) override {
        Song* song = songs_.find(handle);
        if (!song) return 0;
        DeviceLock lock(device_id());
        song->playing = false;
        if (playing_ == song) playing_ = nullptr;
        return 1;
    }

    signed char free_song(FMUSIC_MODULE* handle) override {
        if (!songs_.find(handle)) return 0;
        stop_song(handle);
        songs_.remove(handle);
        return 1;
    }

    void close() override {
        {
            DeviceLock lock(device_id());
            if (playing_) playing_->playing = false;
            playing_ = nullptr;
        }
        device_.reset();
        subsystem_.reset();
    }

private:
    SDL_AudioDeviceID device_id() const { return device_ ? device_->id() : 0; }

    // Audio thread, with the device lock held by SDL.
    static void SDLCALL fill(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlSoundBackend*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        const std::size_t frames = static_cast<std::size_t>(bytes) / (2 * sizeof(float));
        std::size_t done = 0;
        Song* song = self->playing_;
        if (song && song->playing && !song->paused) {
            try {
                done = song->module->read_interleaved_stereo(self->rate_, frames, out);
            } catch (...) {
                done = 0;
            }
            if (done < frames) {  // the song has ended by itself; it does not loop
                song->playing = false;
                self->playing_ = nullptr;
            }
        }
        std::memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(float));
    }

    sound_internal::SongTable songs_;
    std::unique_ptr<AudioSubsystem> subsystem_;
    std::unique_ptr<AudioDevice> device_;  // declared after the songs: closed before they go
    int rate_ = 44100;
    Song* playing_ = nullptr;              // read by the audio thread
};

}  // namespace

std::unique_ptr<SoundBackend> make_sdl_sound_backend() { return std::make_unique<SdlSoundBackend>(); }
