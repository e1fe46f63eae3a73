// Music in a web page: libopenmpt renders the playing song for a Web Audio ScriptProcessor.
// Its callback runs on the page's one thread, between frames, so no lock is needed.
// Browsers start audio only after a gesture: the page initialises the sound from one.
#include <emscripten.h>

#include <vector>

#include "sound_module.h"

namespace {

constexpr int kBlockFrames = 2048;          // about 46 ms at 44.1 kHz: short, yet no gaps on a busy page

// The page's one AudioContext, kept across shows (browsers limit how many a page may make).
// Returns its sample rate, or 0 without Web Audio.
EM_JS(int, open_audio, (int rate, int block), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
        if (!Module.audioContext) {
            try {
                Module.audioContext = new Context({sampleRate: rate});
            } catch (e) {
                Module.audioContext = new Context();
            }
        }
        const context = Module.audioContext;
        if (context.state === 'suspended') context.resume();
        const processor = context.createScriptProcessor(block, 0, 2);
        processor.onaudioprocess = (event) => {
            const out = event.outputBuffer;
            const frames = out.length;
            const at = Module._web_audio_render(frames) >> 2;
            const left = out.getChannelData(0), right = out.getChannelData(1);
            const samples = HEAPF32;
            for (let i = 0; i < frames; ++i) {
                left[i] = samples[at + 2 * i];
                right[i] = samples[at + 2 * i + 1];
            }
        };
        processor.connect(context.destination);
        Module.audioProcessor = processor;
        return context.sampleRate;
    } catch (e) {
        console.warn('no audio: ' + e);
        return 0;
    }
});

EM_JS(void, close_audio, (), {
    if (Module.audioProcessor) {
        Module.audioProcessor.onaudioprocess = null;
        Module.audioProcessor.disconnect();
        Module.audioProcessor = null;
    }
});

class WebAudioBackend;
WebAudioBackend* g_open = nullptr;          // the backend whose processor is connected

class WebAudioBackend final : public SoundBackend, private sound_internal::SongTransport {
public:
    WebAudioBackend() : SongTransport(44100) {}
    ~WebAudioBackend() override { close(); }

    signed char set_output(int) override { return 1; }
    signed char set_driver(int) override { return 1; }

    signed char init(int mix_rate, int, unsigned int) override {
        close();
        if (mix_rate < 8000 || mix_rate > 192000) return 0;
        const int rate = open_audio(mix_rate, kBlockFrames);
        if (rate <= 0) return 0;
        set_rate(rate);
        buffer_.assign(2 * kBlockFrames, 0.0f);
        g_open = this;
        return 1;
    }

    FMUSIC_MODULE* load_song(const char* path) override {
        if (g_open != this) return nullptr;  // no audio, no song: the show runs silently
        return add(sound_internal::load_module(path));
    }

    signed char play_song(FMUSIC_MODULE* handle) override { return g_open == this ? play(handle) : 0; }
    signed char seek_song(FMUSIC_MODULE* handle, std::uint32_t ms) override { return seek_to(handle, ms); }
    signed char set_paused(FMUSIC_MODULE* handle, bool paused) override { return pause(handle, paused); }
    signed char is_playing(FMUSIC_MODULE* handle) override { return playing(handle); }
    signed char stop_song(FMUSIC_MODULE* handle) override { return stop(handle); }
    signed char free_song(FMUSIC_MODULE* handle) override { return release(handle); }

    void close() override {
        stop_all();
        if (g_open == this) {
            close_audio();
            g_open = nullptr;
        }
    }

    float* fill(std::size_t frames) {
        if (buffer_.size() < 2 * frames) buffer_.resize(2 * frames);
        render(buffer_.data(), frames);
        return buffer_.data();
    }

private:
    std::vector<float> buffer_;
};

}  // namespace

std::unique_ptr<SoundBackend> make_device_sound_backend() { return std::make_unique<WebAudioBackend>(); }

// The processor's callback: frames of interleaved stereo, valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE float* web_audio_render(int frames) {
    static std::vector<float> silence;
    if (g_open) return g_open->fill(static_cast<std::size_t>(frames));
    silence.assign(2 * static_cast<std::size_t>(frames), 0.0f);
    return silence.data();
}
