// The SDL audio device: libopenmpt renders the playing song from SDL's audio callback.
// libopenmpt's module is not thread-safe, so while the device runs only the callback touches a module;
// the main thread holds the device lock for every change to a song or to which song plays.
#include <cstdio>

#include <SDL.h>

#include "paths.h"
#include "sound_module.h"
#include "sound_quiet.h"

namespace {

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
        SDL_AudioSpec format = want;
        format.callback = callback;
        format.userdata = user;
        // No allowed changes: SDL converts to the device, so the callback always gets this format.
        id_ = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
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

class SdlSoundBackend final : public SoundBackend, private sound_internal::SongTransport {
public:
    SdlSoundBackend() : SongTransport(44100) {}
    ~SdlSoundBackend() override { close(); }

    signed char set_output(int) override { return 1; }
    signed char set_driver(int) override { return 1; }

    signed char init(int mix_rate, int, unsigned int) override {
        close();
        if (mix_rate < 8000 || mix_rate > 192000) return 0;
        QuietAudioErrors quiet;
        subsystem_ = std::make_unique<AudioSubsystem>();
        if (!subsystem_->ok()) {
            subsystem_.reset();
            return no_device();
        }
        SDL_AudioSpec want{};
        want.freq = mix_rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        set_rate(mix_rate);
        device_ = std::make_unique<AudioDevice>(want, this, &SdlSoundBackend::fill);
        if (device_->id() == 0) {
            device_.reset();
            subsystem_.reset();
            return no_device();
        }
        SDL_PauseAudioDevice(device_->id(), 0);  // silence until a song plays
        return 1;
    }

    FMUSIC_MODULE* load_song(const char* path) override {
        if (!device_) return nullptr;  // no device, no song: the show runs silently
        return add(sound_internal::load_module(path));
    }

    signed char play_song(FMUSIC_MODULE* handle) override { return device_ ? play(handle) : 0; }
    signed char seek_song(FMUSIC_MODULE* handle, std::uint32_t ms) override { return seek_to(handle, ms); }
    signed char set_paused(FMUSIC_MODULE* handle, bool paused) override { return pause(handle, paused); }
    signed char is_playing(FMUSIC_MODULE* handle) override { return playing(handle); }
    signed char stop_song(FMUSIC_MODULE* handle) override { return stop(handle); }
    signed char free_song(FMUSIC_MODULE* handle) override { return release(handle); }

    void close() override {
        stop_all();
        device_.reset();
        subsystem_.reset();
    }

private:
    static signed char no_device() {
        std::fprintf(stderr, "%s: no audio device: playing silently\n", program_name().c_str());
        return 0;
    }

    // Holds the device's callback off while the main thread changes what it reads.
    void lock() override {
        if (device_) SDL_LockAudioDevice(device_->id());
    }
    void unlock() override {
        if (device_) SDL_UnlockAudioDevice(device_->id());
    }

    // Audio thread, with the device lock held by SDL.
    static void SDLCALL fill(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlSoundBackend*>(user);
        self->render(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
    }

    std::unique_ptr<AudioSubsystem> subsystem_;
    std::unique_ptr<AudioDevice> device_;  // closed before the songs of the transport go
};

}  // namespace

std::unique_ptr<SoundBackend> make_device_sound_backend() { return std::make_unique<SdlSoundBackend>(); }
