#include "video_encoder.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "display.h"
#include "paths.h"
#include "pixels.h"

namespace {

struct Container {
    const char* extension;
    const char* format;                     // ffmpeg's muxer name
    std::vector<std::string> video_codec;
    std::vector<std::string> audio_codec;
};

// H.264 and AAC play everywhere; WebM must be VP9 and Opus; Matroska keeps the music lossless.
// x264's superfast preset at CRF 17 matches the SSIM of medium at CRF 20 on the show (full-screen
// noise included) for a third of the encoder's time, so a recording runs faster than the show
// even on one core; the file is about an eighth larger (tests/measure/video_export.sh).
const Container& container_of(const std::string& file_name) {
    static const Container kContainers[] = {
        {".mp4", "mp4",
         {"-c:v", "libx264", "-preset", "superfast", "-crf", "17", "-pix_fmt", "yuv420p"},
         {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"}},
        {".mkv", "matroska",
         {"-c:v", "libx264", "-preset", "superfast", "-crf", "17", "-pix_fmt", "yuv420p"},
         {"-c:a", "flac"}},
        {".webm", "webm",
         {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1", "-deadline", "good", "-cpu-used", "4",
          "-pix_fmt", "yuv420p"},
         {"-c:a", "libopus", "-b:a", "160k"}},
    };
    std::string lower = file_name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const Container& c : kContainers) {
        const std::size_t n = std::strlen(c.extension);
        if (lower.size() > n && lower.compare(lower.size() - n, n, c.extension) == 0) return c;
    }
    throw VideoError("a video file name must end in .mp4, .mkv or .webm: " + file_name);
}

// "file:" keeps ffmpeg from reading a name as an option ("-x.mp4") or a protocol ("pipe:1.mp4").
std::string file_url(const std::string& path) { return "file:" + path; }

// 0x00BBGGRR for every RGB565 value, made once, when first needed: held in the heap, the
// compiler cannot fold it into the program file as 256 KB of constants.
const std::vector<std::uint32_t>& rgb_of_565() {
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(65536);
        for (std::uint32_t p = 0; p < t.size(); ++p) t[p] = Rgb565::unpack(static_cast<std::uint16_t>(p));
        return t;
    }();
    return table;
}

}  // namespace

std::vector<std::string> VideoEncoder::encode_arguments(const std::string& file_name, int fps,
                                                        const std::string& video_part, int scale) {
    const Container& c = container_of(file_name);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24",
                                     "-video_size", std::to_string(TDXDraw::kWidth) + "x" + std::to_string(TDXDraw::kHeight),
                                     "-framerate", std::to_string(fps), "-i", "pipe:0"};
    // Whole multiples by repeating pixels: the picture stays as sharp as on the screen, and a
    // video site's own re-encoding blurs it less than an 800 x 600 original.
    if (scale > 1)
        args.insert(args.end(), {"-vf", "scale=iw*" + std::to_string(scale) + ":ih*" + std::to_string(scale) + ":flags=neighbor"});
    args.insert(args.end(), c.video_codec.begin(), c.video_codec.end());
    // The video part is always Matroska, which holds any of the codecs.
    args.insert(args.end(), {"-f", "matroska", file_url(video_part)});
    return args;
}

std::vector<std::string> VideoEncoder::mux_arguments(const std::string& file_name, const std::string& video_part,
                                                     const std::string& music_part, const std::string& output) {
    const Container& c = container_of(file_name);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
                                     "-i", file_url(video_part), "-i", file_url(music_part),
                                     "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    args.insert(args.end(), c.audio_codec.begin(), c.audio_codec.end());
    args.insert(args.end(), {"-f", c.format, file_url(output)});
    return args;
}

VideoEncoder::VideoEncoder(const std::string& file_name, int fps, int scale, std::function<bool()> stop_requested)
    : file_name_(file_name), stop_requested_(std::move(stop_requested)) {
    container_of(file_name);  // refuse an unknown extension before anything starts

    // Everything about the destination that can fail is found out now, not after the encode.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::absolute(fs_path(file_name), ec).parent_path();
    const std::string name = utf8_path(fs_path(file_name).filename());
    folder_ = std::make_unique<OutputFolder>(utf8_path(parent));
    folder_->check_name(name);
    folder_->check_writable();
    file_name_ = folder_->path_of(name);

    try {
        work_ = std::make_unique<PrivateFolder>(kPartsStem);
    } catch (const OutputError& e) {
        throw VideoError(std::string("for the video's parts: ") + e.what());
    }
    try {
        parts_ = std::make_unique<OutputFolder>(work_->path());
        encoder_ = std::make_unique<ChildProgram>(encode_arguments(file_name_, fps, part("video.mkv"), scale), true);
    } catch (const SpawnError& e) {
        abandon();
        if (e.not_found)
            throw VideoError("ffmpeg is not installed (not found on PATH); a video capture needs it. "
                             "Install it (Debian: apt install ffmpeg) or give --capture a directory for PNG frames");
        throw VideoError(e.what());
    } catch (...) {
        abandon();
        throw;
    }
    rgb_.resize(static_cast<std::size_t>(TDXDraw::kWidth) * TDXDraw::kHeight * 3);
}

VideoEncoder::~VideoEncoder() { abandon(); }

std::string VideoEncoder::part(const char* name) const { return utf8_path(fs_path(work_->path()) / name); }

void VideoEncoder::write_music(const std::function<void(const ByteSink&)>& fill) {
    if (!parts_) throw VideoError("the video is already finished");
    parts_->write("music.wav", fill);
}

void VideoEncoder::write_frame(const Picture& frame) {
    if (!encoder_) throw VideoError("the video is already finished");
    if (frame.width() != TDXDraw::kWidth || frame.height() != TDXDraw::kHeight || frame.format() != PixelFormat::Rgb565)
        throw VideoError("a video frame must be 800 x 600 in the screen's format");
    const auto& table = rgb_of_565();
    std::uint8_t* out = rgb_.data();
    for (int y = 0; y < frame.height(); ++y) {
        const std::uint16_t* row = frame.row_as<Rgb565>(y);
        for (int x = 0; x < frame.width(); ++x) {
            const std::uint32_t c = table[row[x]];
            *out++ = static_cast<std::uint8_t>(R(c));
            *out++ = static_cast<std::uint8_t>(G(c));
            *out++ = static_cast<std::uint8_t>(B(c));
        }
    }
    // After a stop, ffmpeg may finish the frame as long as it keeps taking bytes; one that takes
    // nothing for kStallGraceMs is stalled.
    std::optional<std::chrono::steady_clock::time_point> give_up_at;
    std::size_t taken_before = 0;
    const auto stalled = [&](std::size_t taken) {
        if (!stop_requested_ || !stop_requested_()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (!give_up_at || taken != taken_before) give_up_at = now + std::chrono::milliseconds(kStallGraceMs);
        taken_before = taken;
        return now >= *give_up_at;
    };
    switch (encoder_->write_input(rgb_.data(), rgb_.size(), stalled)) {
        case ChildProgram::Written::All: return;
        case ChildProgram::Written::ReaderGone: throw VideoError("ffmpeg stopped taking frames (see its message above)");
        case ChildProgram::Written::GaveUp:
            encoder_->kill();
            throw VideoError("ffmpeg took no frames for " + std::to_string(kStallGraceMs) +
                             " ms after the stop; it was ended and " + file_name_ + " not made");
    }
}

void VideoEncoder::finish(const std::function<bool()>& abandon_requested) {
    if (!encoder_) throw VideoError("the video is already finished");
    const std::string abandoned = "the video was abandoned; " + file_name_ + " was not made";
    encoder_->close_input();
    const std::optional<int> encoded = encoder_->wait(abandon_requested);
    encoder_.reset();
    if (!encoded) throw VideoError(abandoned);
    if (*encoded != 0) throw VideoError("ffmpeg could not encode the frames (exit status " + std::to_string(*encoded) + ")");

    ChildProgram muxer(mux_arguments(file_name_, part("video.mkv"), part("music.wav"), part("out")), false);
    const std::optional<int> muxed = muxer.wait(abandon_requested);
    if (!muxed) throw VideoError(abandoned);
    if (*muxed != 0)
        throw VideoError("ffmpeg could not add the music to " + file_name_ + " (exit status " + std::to_string(*muxed) + ")");
    folder_->move_in(part("out"), utf8_path(fs_path(file_name_).filename()));
}

void VideoEncoder::abandon() {
    // Its output is not wanted: it is ended rather than left to finish its part.
    encoder_.reset();
    parts_.reset();
    work_.reset();
}
