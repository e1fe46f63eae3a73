#include "video_encoder.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display.h"
#include "pixels.h"

extern char** environ;

namespace {

struct Container {
    const char* extension;
    const char* format;                     // ffmpeg's muxer name
    std::vector<std::string> video_codec;
    std::vector<std::string> audio_codec;
};

// H.264 and AAC play everywhere; WebM must be VP9 and Opus; Matroska keeps the music lossless.
const Container& container_of(const std::string& file_name) {
    static const Container kContainers[] = {
        {".mp4", "mp4",
         {"-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p"},
         {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"}},
        {".mkv", "matroska",
         {"-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p"},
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

// 0x00BBGGRR for every RGB565 value, made once.
const std::array<std::uint32_t, 65536>& rgb_of_565() {
    static const std::array<std::uint32_t, 65536> table = [] {
        std::array<std::uint32_t, 65536> t{};
        for (std::uint32_t p = 0; p < t.size(); ++p) t[p] = Rgb565::unpack(static_cast<std::uint16_t>(p));
        return t;
    }();
    return table;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }
private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attr_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attr_; }
private:
    posix_spawnattr_t attr_;
};

}  // namespace

pid_t spawn_program(const std::vector<std::string>& argv, int stdin_fd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    SpawnActions actions;
    if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(actions.get(), stdin_fd, STDIN_FILENO);
    else posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    // Its own process group; default SIGPIPE and SIGINT whatever the show ignores.
    SpawnAttributes attr;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(attr.get(), &defaults);
    posix_spawnattr_setpgroup(attr.get(), 0);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], actions.get(), attr.get(), args.data(), environ);
    if (error == ENOENT)
        throw VideoError(argv[0] + " is not installed (not found on PATH); a video capture needs it. "
                         "Install it (Debian: apt install " + argv[0] + ") or give --capture a directory for PNG frames");
    if (error != 0) throw VideoError("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

int wait_program(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 127;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

std::vector<std::string> VideoEncoder::encode_arguments(const std::string& file_name, int fps,
                                                        const std::string& video_part) {
    const Container& c = container_of(file_name);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24",
                                     "-video_size", std::to_string(TDXDraw::kWidth) + "x" + std::to_string(TDXDraw::kHeight),
                                     "-framerate", std::to_string(fps), "-i", "pipe:0"};
    args.insert(args.end(), c.video_codec.begin(), c.video_codec.end());
    // The video part is always Matroska, which holds any of the codecs.
    args.insert(args.end(), {"-f", "matroska", file_url(video_part)});
    return args;
}

std::vector<std::string> VideoEncoder::mux_arguments(const std::string& file_name, const std::string& video_part,
                                                     const std::string& music_part) {
    const Container& c = container_of(file_name);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
                                     "-i", file_url(video_part), "-i", file_url(music_part),
                                     "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    args.insert(args.end(), c.audio_codec.begin(), c.audio_codec.end());
    args.insert(args.end(), {"-f", c.format, file_url(file_name)});
    return args;
}

VideoEncoder::VideoEncoder(const std::string& file_name, int fps) : file_name_(file_name) {
    container_of(file_name);  // refuse an unknown extension before anything starts

    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::absolute(file_name, ec).parent_path();
    std::filesystem::create_directories(parent, ec);
    if (ec || !std::filesystem::is_directory(parent))
        throw VideoError("cannot create the directory " + parent.string() + (ec ? ": " + ec.message() : ""));
    file_name_ = (parent / std::filesystem::path(file_name).filename()).string();
    if (std::filesystem::is_directory(file_name_, ec)) throw VideoError(file_name_ + " is a directory, not a video file");

    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tolvik-video-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) throw VideoError("cannot create a temporary directory for the video");
    work_ = pattern;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        abandon();
        throw VideoError(std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno));
    }
    try {
        encoder_ = spawn_program(encode_arguments(file_name_, fps, (work_ / "video.mkv").string()), fds[0]);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        abandon();
        throw;
    }
    close(fds[0]);
    pipe_ = fds[1];
    rgb_.resize(static_cast<std::size_t>(TDXDraw::kWidth) * TDXDraw::kHeight * 3);
}

VideoEncoder::~VideoEncoder() { abandon(); }

std::string VideoEncoder::music_path() const { return (work_ / "music.wav").string(); }

void VideoEncoder::write_frame(const Picture& frame) {
    if (pipe_ < 0) throw VideoError("the video is already finished");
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
    std::size_t done = 0;
    while (done < rgb_.size()) {
        const ssize_t n = ::write(pipe_, rgb_.data() + done, rgb_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw VideoError("ffmpeg stopped taking frames (see its message above)");
        done += static_cast<std::size_t>(n);
    }
}

void VideoEncoder::finish() {
    if (pipe_ < 0) throw VideoError("the video is already finished");
    close(pipe_);
    pipe_ = -1;
    const int encoded = wait_program(encoder_);
    encoder_ = -1;
    if (encoded != 0) throw VideoError("ffmpeg could not encode the frames (exit status " + std::to_string(encoded) + ")");
    const int muxed = wait_program(
        spawn_program(mux_arguments(file_name_, (work_ / "video.mkv").string(), music_path()), -1));
    if (muxed != 0) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(file_name_, ec)) std::filesystem::remove(file_name_, ec);
        throw VideoError("ffmpeg could not add the music to " + file_name_ + " (exit status " + std::to_string(muxed) + ")");
    }
}

void VideoEncoder::abandon() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (encoder_ > 0) {
        // Its input has ended: it finishes its part on its own; wait so that no zombie is left.
        wait_program(encoder_);
        encoder_ = -1;
    }
    if (!work_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(work_, ec);
        work_.clear();
    }
}
