// The music library: the calls the show makes, on a replaceable backend.
// Backends: the SDL audio device (sound_sdl.cpp) and the offline renderer (sound_offline.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct FMUSIC_MODULE;                       // opaque; null is accepted by every call

// The calls (results as the classic library gives them; 1 = success)
signed char FSOUND_SetOutput(int output_type);
signed char FSOUND_SetDriver(int driver);
signed char FSOUND_Init(int mix_rate, int max_software_channels, unsigned int flags);
FMUSIC_MODULE* FMUSIC_LoadSong(const char* path); // null when the file cannot be loaded
signed char FMUSIC_PlaySong(FMUSIC_MODULE* module);
signed char FMUSIC_IsPlaying(FMUSIC_MODULE* module); // non-zero while playing
signed char FMUSIC_StopSong(FMUSIC_MODULE* module);
signed char FMUSIC_FreeSong(FMUSIC_MODULE* module);
void FSOUND_Close();

// A backend receives every call above, in order.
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
};

// The backend in use (the SDL device by default); the caller keeps ownership.
void set_sound_backend(SoundBackend* backend);
SoundBackend& sound_backend();

std::unique_ptr<SoundBackend> make_sdl_sound_backend();

// Renders the music offline, paced by the caller's clock (the capture mode).
class OfflineSoundBackend : public SoundBackend {
public:
    // Render up to show time ms: sound while a song plays, silence otherwise (44100 Hz, stereo, 16-bit).
    virtual void advance_to(std::uint32_t show_ms) = 0;
    virtual void write_wav(const std::string& path) = 0; // throws std::runtime_error
};
std::unique_ptr<OfflineSoundBackend> make_offline_sound_backend();
