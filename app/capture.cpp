#include "capture.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "UEfekty.h"
#include "UMain.h"
#include "clock.h"
#include "display.h"
#include "message_box.h"
#include "png_writer.h"
#include "sound.h"

namespace {

std::string frame_file_name(std::uint32_t show_time) {
    char name[32];
    std::snprintf(name, sizeof name, "%07u.png", static_cast<unsigned>(show_time));
    return name;
}

// What the flip writes: the current frame when it is wanted, and the first write error.
struct FrameSink {
    std::filesystem::path directory;
    bool wanted = false;
    std::uint32_t show_time = 0;
    std::string error;
    void consume(const Picture& frame) {
        if (!wanted || !error.empty()) return;
        try {
            write_png((directory / frame_file_name(show_time)).string(), frame);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
};

// Restores the process-wide hooks whatever way the capture ends.
struct HookGuard {
    ~HookGuard() {
        set_error_box_hook({});
        set_sound_backend(nullptr);
        use_real_clock();
    }
};

}  // namespace

int run_capture(const CaptureSettings& settings) {
    install_stop_signals();
    HookGuard restore;
    set_error_box_hook([](const std::string& caption, const std::string& text) {
        std::fprintf(stderr, "tolvik_demo: %s: %s\n", caption.c_str(), text.c_str());
    });
    set_virtual_tick(settings.tick0);
    std::unique_ptr<OfflineSoundBackend> sound = make_offline_sound_backend();
    set_sound_backend(sound.get());

    FrameSink sink;
    sink.directory = settings.directory;
    std::unique_ptr<TDXDraw> display = make_offscreen_display([&](const Picture& frame) { sink.consume(frame); });
    bool terminated = false;
    TfrmMain frmMain(*display, [&] { terminated = true; });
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
    std::error_code ec;
    std::filesystem::create_directories(sink.directory, ec);
    if (ec || !std::filesystem::is_directory(sink.directory)) {
        std::fprintf(stderr, "tolvik_demo: cannot create %s: %s\n", settings.directory.c_str(),
                     ec ? ec.message().c_str() : "not a directory");
        shut_down();
        return 1;
    }

    const bool progress = isatty(STDERR_FILENO) != 0;
    std::size_t next_shot = 0;
    std::string last_failure;
    for (std::uint64_t k = 0;; ++k) {
        const std::uint64_t t = k * 1000 / static_cast<std::uint64_t>(settings.fps);
        if (t > 0xFFFFFFFFu || (settings.until && t > *settings.until)) break;
        const auto show_time = static_cast<std::uint32_t>(t);
        set_virtual_tick(settings.tick0 + show_time);
        // The music heard up to this frame, before the frame's cues act.
        sound->advance_to(show_time);

        sink.show_time = show_time;
        if (settings.shots.empty()) {
            sink.wanted = true;
        } else {
            sink.wanted = next_shot < settings.shots.size() && show_time >= settings.shots[next_shot];
            while (next_shot < settings.shots.size() && show_time >= settings.shots[next_shot]) ++next_shot;
        }
        try {
            frmMain.timer_event();
            last_failure.clear();
        } catch (const std::exception& e) {
            if (last_failure != e.what()) std::fprintf(stderr, "tolvik_demo: frame failed: %s\n", e.what());
            last_failure = e.what();
        }
        if (!sink.error.empty()) break;
        if (progress && k % static_cast<std::uint64_t>(settings.fps) == 0)
            std::fprintf(stderr, "\rtolvik_demo: capturing show time %u ms (frame %llu)  ", show_time,
                         static_cast<unsigned long long>(k));
        if (terminated) break;
        if (stop_signal_received()) {
            frmMain.Close();
            break;
        }
    }
    if (progress) std::fprintf(stderr, "\n");

    int status = 0;
    if (!sink.error.empty()) {
        std::fprintf(stderr, "tolvik_demo: %s\n", sink.error.c_str());
        status = 1;
    }
    try {
        sound->write_wav((sink.directory / "music.wav").string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tolvik_demo: %s\n", e.what());
        status = 1;
    }
    shut_down();
    return status;
}
