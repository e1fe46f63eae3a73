// The music library: the calls the show makes, on a replaceable backend.
// Backends: the sound device (sdl/ on Linux and Windows, Web Audio in web/) and the offline
// renderer (offline/), which records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct FMUSIC_MODULE;                       // opaque; null is accepted by every call

// The calls (results as the classic library gives them; 1 = success, 0 = failure)
signed char FSOUND_SetOutput(int output_type);
signed char FSOUND_SetDriver(int driver);
signed char FSOUND_Init(int mix_rate, int max_software_channels, unsigned int flags);
// Null when the file cannot be loaded; a file of more than kModuleMaxBytes is not read at all.
FMUSIC_MODULE* FMUSIC_LoadSong(const char* path);
inline constexpr std::size_t kModuleMaxBytes = 32u << 20;
signed char FMUSIC_PlaySong(FMUSIC_MODULE* module);  // from the start, once (no looping)
signed char FMUSIC_IsPlaying(FMUSIC_MODULE* module); // non-zero while playing; 0 after stop or its end
signed char FMUSIC_StopSong(FMUSIC_MODULE* module);
signed char FMUSIC_FreeSong(FMUSIC_MODULE* module);
void FSOUND_Close();

// Beyond the classic calls, for authors jumping about a show (never used by the plain show)
signed char music_seek(FMUSIC_MODULE* module, std::uint32_t ms); // a playing song continues from ms of song time
signed char music_set_paused(FMUSIC_MODULE* module, bool paused); // a paused song keeps playing but is silent and still

// A backend receives every call above, in order. Handles it did not hand out count as null.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    virtual signed char set_output(int output_type) = 0;
    virtual signed char set_driver(int driver) = 0;
    virtual signed char init(int mix_rate, int max_software_channels, unsigned int flags) = 0;
    virtual FMUSIC_MODULE* load_song(const char* path) = 0;
    virtual signed char play_song(FMUSIC_MODULE* module) = 0;
    virtual signed char is_playing(FMUSIC_MODULE* module) = 0;
    virtual signed char stop_song(FMUSIC_MODULE* module) = 0;
    virtual signed char free_song(FMUSIC_MODULE* module) = 0;
    virtual void close() = 0;
    // Optional: backends without them refuse (0)
    virtual signed char seek_song(FMUSIC_MODULE*, std::uint32_t) { return 0; }
    virtual signed char set_paused(FMUSIC_MODULE*, bool) { return 0; }
};

// The backend in use; the caller keeps ownership. Null restores the default, the sound device,
// which is created on first use and lives until program end.
void set_sound_backend(SoundBackend* backend);
SoundBackend& sound_backend();

// The audio device, float stereo at the mix rate given to init. Without a device (no audio
// subsystem, no output) init returns 0 and load_song returns null: the show runs silently.
std::unique_ptr<SoundBackend> make_device_sound_backend();

// Renders the music offline, paced by the caller's clock (the capture mode). Needs no device;
// init's arguments are ignored and the output is always 44100 Hz, stereo, 16-bit.
class OfflineSoundBackend : public SoundBackend {
public:
    static constexpr int kRate = 44100;
    // The longest rendering a WAV file can hold (its sizes are 32-bit, its header 44 bytes): about 6 h 45 min.
    static constexpr std::uint64_t kLongestWavMs = (1000 * ((0xFFFFFFFFull - 36) / 4 + 1) - 1) / kRate;
    // Render up to show time ms (floor(ms * 44100 / 1000) frames in all): the playing song, else silence.
    // A song that ends stops playing. Earlier times than already rendered add nothing.
    virtual void advance_to(std::uint32_t show_ms) = 0;
    virtual std::uint64_t frames_rendered() const = 0;
    // A RIFF WAVE file of everything rendered so far, handed to `out` piece by piece; rendering
    // may go on afterwards. Throws what `out` throws, or std::runtime_error.
    virtual void write_wav(const std::function<void(const void* data, std::size_t size)>& out) = 0;
    void write_wav(const std::string& path);  // the same into a file; throws std::runtime_error
};
// The samples wait in an anonymous temporary file, not in memory. Throws std::runtime_error without one.
std::unique_ptr<OfflineSoundBackend> make_offline_sound_backend();
