// The offline renderer for the capture mode: the song is rendered as fast as the caller's clock moves,
// into an anonymous temporary file (a 150 s show is about 26 MB of samples), and copied out as WAV.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "output_folder.h"
#include "sound_module.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr std::size_t kChunkFrames = 4096;

// Writes the lowest byte first whatever the machine's own order: 0x1234 in 2 bytes becomes 34 12.
void put_le(std::uint8_t* at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Leaves song handling to SongTransport and adds storage: advance_to renders and appends to the
// scratch file, write_wav copies it out. After each successful call the file stands at its end and
// frames_ counts the frames stored in it, on which both methods rely.
class OfflineBackend final : public OfflineSoundBackend, private sound_internal::SongTransport {
public:
    OfflineBackend() : SongTransport(kRate) {
        try {
            samples_.reset(open_scratch_file("tolvik-samples-"));
            folder_ = temporary_folder();
        } catch (const OutputError& e) {
            throw std::runtime_error(std::string("offline sound: for the rendered samples: ") + e.what());
        }
    }

    // No device is involved, so the device settings are accepted and ignored.
    signed char set_output(int) override { return 1; }
    signed char set_driver(int) override { return 1; }
    signed char init(int, int, unsigned int) override { return 1; }
    FMUSIC_MODULE* load_song(const char* path) override {
        auto module = sound_internal::load_module(path);
        // The 16-bit dither noise is seeded at random: captures with one seed must repeat exactly.
        if (module) module->ctl_set_integer("dither", 0);
        return add(std::move(module));
    }
    signed char play_song(FMUSIC_MODULE* handle) override { return play(handle); }
    signed char seek_song(FMUSIC_MODULE* handle, std::uint32_t ms) override { return seek_to(handle, ms); }
    signed char set_paused(FMUSIC_MODULE* handle, bool paused) override { return pause(handle, paused); }
    signed char is_playing(FMUSIC_MODULE* handle) override { return playing(handle); }
    signed char stop_song(FMUSIC_MODULE* handle) override { return stop(handle); }
    signed char free_song(FMUSIC_MODULE* handle) override { return release(handle); }
    void close() override { stop_all(); }

    void advance_to(std::uint32_t show_ms) override {
        // Taken from the total time rather than added up per call, so rounding never accumulates.
        // The product needs 64 bits: 150000 ms at 44100 frames a second is 6615000000 before the
        // division. A time at or before what is already rendered does nothing.
        const std::uint64_t target = static_cast<std::uint64_t>(show_ms) * kRate / 1000;
        std::array<std::int16_t, kChunkFrames * kChannels> buffer{};
        while (frames_ < target) {
            // 10000 missing frames go as 4096, 4096 and 1808, so the buffer is never overrun.
            const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames, target - frames_));
            render(buffer.data(), frames);
            write_frames(buffer.data(), frames);
            // Counted only once stored, so a failed write is not taken for sound.
            frames_ += frames;
        }
    }

    std::uint64_t frames_rendered() const override { return frames_; }

    using OfflineSoundBackend::write_wav;
    void write_wav(const std::function<void(const void*, std::size_t)>& out) override {
        const std::uint64_t data_bytes = frames_ * kBytesPerFrame;
        // The RIFF size field is 32 bits and holds the data plus the 36 header bytes that follow
        // it.
        if (data_bytes > 0xFFFFFFFFull - 36) throw std::runtime_error("offline sound: too long for a WAV file");

        // The length is known from frames_, so the header goes out complete and nothing has to be
        // patched afterwards. With nothing rendered it is the whole output, 44 bytes.
        std::array<std::uint8_t, 44> header{};
        const auto tag = [&](std::size_t at, const char* text) { std::copy(text, text + 4, header.begin() + at); };
        tag(0, "RIFF");
        put_le(&header[4], static_cast<std::uint32_t>(36 + data_bytes), 4);
        tag(8, "WAVE");
        tag(12, "fmt ");
        put_le(&header[16], 16, 4);                     // fmt chunk size
        put_le(&header[20], 1, 2);                      // PCM
        put_le(&header[22], kChannels, 2);
        put_le(&header[24], kRate, 4);
        put_le(&header[28], kRate * kBytesPerFrame, 4); // bytes per second
        put_le(&header[32], kBytesPerFrame, 2);         // block align
        put_le(&header[34], 16, 2);                     // bits per sample
        tag(36, "data");
        put_le(&header[40], static_cast<std::uint32_t>(data_bytes), 4);
        out(header.data(), header.size());

        // Flushing first brings out a write error still held in the buffer, while it can be
        // reported as a storage failure; a stream also needs a flush or a seek between writing and
        // reading.
        if (std::fflush(samples_.get()) != 0) throw not_stored();
        if (std::fseek(samples_.get(), 0, SEEK_SET) != 0)
            throw std::runtime_error("offline sound: cannot read the rendered samples back");
        // Later rendering appends after what was copied, whatever way the copy ends.
        struct AtEnd {
            std::FILE* f;
            // Runs also when out or a read throws. write_frames does no seek of its own, so
            // without this it would overwrite samples after a partial copy.
            ~AtEnd() { std::fseek(f, 0, SEEK_END); }
        } at_end{samples_.get()};
        std::vector<char> copy(1 << 16);
        for (std::uint64_t left = data_bytes; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(copy.size(), left));
            if (std::fread(copy.data(), 1, n, samples_.get()) != n)
                throw std::runtime_error("offline sound: cannot read the rendered samples back");
            out(copy.data(), n);
            left -= n;
        }
    }

private:
    // Reads errno, so call it straight after the failing call.
    std::runtime_error not_stored() const {
        return std::runtime_error("offline sound: cannot store the rendered samples in a temporary file in " + folder_ +
                                  ": " + std::strerror(errno));
    }
    // frames must not exceed kChunkFrames, the room in bytes.
    void write_frames(const std::int16_t* interleaved, std::size_t frames) {
        std::array<std::uint8_t, kChunkFrames * kBytesPerFrame> bytes;
        // The cast keeps the two's complement bits: -2 is stored as FE FF.
        for (std::size_t i = 0; i < frames * kChannels; ++i)
            put_le(&bytes[2 * i], static_cast<std::uint16_t>(interleaved[i]), 2);  // WAV is little-endian
        if (std::fwrite(bytes.data(), 1, frames * kBytesPerFrame, samples_.get()) != frames * kBytesPerFrame)
            throw not_stored();
    }

    File samples_;
    std::string folder_;                    // where samples_ is, for messages
    std::uint64_t frames_ = 0;
};

}  // namespace

void OfflineSoundBackend::write_wav(const std::string& path) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("offline sound: cannot create " + path);
    write_wav([&](const void* data, std::size_t size) {
        if (std::fwrite(data, 1, size, file.get()) != size) throw std::runtime_error("offline sound: cannot write " + path);
    });
    // Closed by hand because the last buffered bytes may fail only here, and FileCloser drops the
    // result; release keeps the file from being closed twice.
    if (std::fclose(file.release()) != 0) throw std::runtime_error("offline sound: cannot write " + path);
}

std::unique_ptr<OfflineSoundBackend> make_offline_sound_backend() { return std::make_unique<OfflineBackend>(); }
