#include "capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "UEfekty.h"
#include "UMain.h"
#include "clock.h"
#include "display.h"
#include "message_box.h"
#include "png_writer.h"
#include "sound.h"
#include "stop_signals.h"
#include "video_encoder.h"

namespace {

std::string frame_file_name(std::uint32_t show_time) {
    char name[32];
    std::snprintf(name, sizeof name, "%07u.png", static_cast<unsigned>(show_time));
    return name;
}

// What the flip writes: the current frame when it is wanted, and the first write error.
struct FrameSink {
    std::filesystem::path directory;
    VideoEncoder* video = nullptr;          // set: every frame goes to the video instead
    bool wanted = false;
    std::uint32_t show_time = 0;
    std::string error;
    void consume(const Picture& frame) {
        if (!wanted || !error.empty()) return;
        try {
            if (video) video->write_frame(frame);
            else write_png((directory / frame_file_name(show_time)).string(), frame);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
};

// Restores the process-wide hooks whatever way the capture ends.
struct HookGuard {
    // A writer to a pipe whose reader has gone gets an error to report, not a silent death.
    BrokenPipeGuard broken_pipe;
    ~HookGuard() {
        set_error_box_hook({});
        set_sound_backend(nullptr);
        use_real_clock();
    }
};

// Redraws the bar at most ten times a second of real time.
class Progress {
public:
    Progress(bool on, std::uint32_t from, std::uint64_t to) : on_(on), from_(from), to_(std::max<std::uint64_t>(to, from)) {}
    void show(std::uint32_t show_time, bool force = false) {
        if (!on_) return;
        const auto now = Clock::now();
        if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        drawn_ = true;
        const double elapsed = std::chrono::duration<double>(now - begin_).count();
        std::fprintf(stderr, "\r%s\033[K", progress_line(show_time - from_, to_ - from_, elapsed).c_str());
        std::fflush(stderr);
    }
    void end() {
        if (on_ && drawn_) std::fprintf(stderr, "\n");
    }
private:
    using Clock = std::chrono::steady_clock;
    bool on_;
    std::uint32_t from_;
    std::uint64_t to_;
    bool drawn_ = false;
    Clock::time_point begin_ = Clock::now(), last_{};
};

}  // namespace

std::string progress_line(std::uint64_t done_ms, std::uint64_t total_ms, double elapsed_seconds) {
    constexpr int kWidth = 30;
    done_ms = std::min(done_ms, total_ms);
    const double fraction = total_ms == 0 ? 1.0 : static_cast<double>(done_ms) / static_cast<double>(total_ms);
    const int filled = static_cast<int>(fraction * kWidth);
    std::string line(kWidth + 2, '.');
    line.front() = '[';
    line.back() = ']';
    std::fill_n(line.begin() + 1, filled, '#');
    char text[96];
    std::snprintf(text, sizeof text, " %3d%%  %.1f of %.1f s", static_cast<int>(fraction * 100), done_ms / 1000.0,
                  total_ms / 1000.0);
    line += text;
    // The rate so far predicts the rest; too early to tell in the first half second.
    if (done_ms > 0 && elapsed_seconds >= 0.5) {
        const double left = elapsed_seconds * static_cast<double>(total_ms - done_ms) / static_cast<double>(done_ms);
        const long seconds = static_cast<long>(left + 0.5);
        std::snprintf(text, sizeof text, "  %ld:%02ld left", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "  -:-- left");
    }
    return line + text;
}

int run_capture(const CaptureSettings& settings) {
    install_stop_signals();
    HookGuard restore;
    set_error_box_hook([](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "tolvik_demo: %s: %s\n", caption.c_str(), text.c_str());
    });
    set_virtual_tick(settings.tick0 + settings.start);
    std::unique_ptr<OfflineSoundBackend> sound = make_offline_sound_backend();
    set_sound_backend(sound.get());

    FrameSink sink;
    sink.directory = settings.directory;
    std::unique_ptr<TDXDraw> display = make_offscreen_display([&](const Picture& frame) { sink.consume(frame); });
    bool terminated = false;
    TfrmMain frmMain(*display, [&] { terminated = true; });
    frmMain.set_controls(ShowControls{settings.start, false});
    std::unique_ptr<VideoEncoder> video;
    auto shut_down = [&] {
        reset_effects_unit();
        frmMain.Destroy();
    };

    display->Initialize();
    frmMain.DXDrawInitialize();
    if (!frmMain.EndCueLoaded && !settings.until) {
        std::fprintf(stderr, "tolvik_demo: the timeline has no end cue; --capture needs --until MS\n");
        shut_down();
        return 2;
    }
    if (settings.video()) {
        try {
            video = std::make_unique<VideoEncoder>(settings.video_file, settings.fps);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tolvik_demo: %s\n", e.what());
            shut_down();
            return 1;
        }
        sink.video = video.get();
    } else {
        std::error_code ec;
        std::filesystem::create_directories(sink.directory, ec);
        if (ec || !std::filesystem::is_directory(sink.directory)) {
            std::fprintf(stderr, "tolvik_demo: cannot create %s: %s\n", settings.directory.c_str(),
                         ec ? ec.message().c_str() : "not a directory");
            shut_down();
            return 1;
        }
    }

    // The end cue closes the show in the frame at or after it; --until may come first.
    const std::uint64_t last = std::min<std::uint64_t>(settings.until.value_or(0xFFFFFFFFu),
                                                       frmMain.EndCueLoaded ? frmMain.EndTime : 0xFFFFFFFFu);
    Progress progress(stderr_is_terminal(), settings.start, last);
    std::size_t next_shot = 0;
    for (std::uint64_t k = 0;; ++k) {
        const std::uint64_t t = settings.start + k * 1000 / static_cast<std::uint64_t>(settings.fps);
        if (t > 0xFFFFFFFFu || (settings.until && t > *settings.until)) break;
        const auto show_time = static_cast<std::uint32_t>(t);
        set_virtual_tick(settings.tick0 + show_time);
        // The music heard up to this frame, before the frame's cues act; the sound begins with the first frame.
        sound->advance_to(show_time - settings.start);

        sink.show_time = show_time;
        if (settings.shots.empty()) {
            sink.wanted = true;
        } else {
            sink.wanted = next_shot < settings.shots.size() && show_time >= settings.shots[next_shot];
            while (next_shot < settings.shots.size() && show_time >= settings.shots[next_shot]) ++next_shot;
        }
        frmMain.timer_event_reported();
        if (!sink.error.empty()) break;
        progress.show(show_time);
        if (terminated) break;
        if (stop_signal_received()) {
            frmMain.Close();
            break;
        }
    }
    if (sink.error.empty()) progress.show(static_cast<std::uint32_t>(std::min<std::uint64_t>(last, 0xFFFFFFFFu)), true);
    progress.end();

    int status = 0;
    if (!sink.error.empty()) {
        std::fprintf(stderr, "tolvik_demo: %s\n", sink.error.c_str());
        status = 1;
    }
    const std::string wav = video ? video->music_path() : (sink.directory / "music.wav").string();
    try {
        sound->write_wav(wav);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvik_demo: %s\n", e.what());
        status = 1;
    }
    if (video && status == 0) {
        try {
            video->finish();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tolvik_demo: %s\n", e.what());
            status = 1;
        }
    }
    video.reset();
    shut_down();
    return status;
}
