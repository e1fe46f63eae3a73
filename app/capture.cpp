#include "capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UMain.h"
#include "display.h"
#include "headless_show.h"
#include "paths.h"
#include "output_folder.h"
#include "png_writer.h"
#include "process.h"
#include "sound.h"
#include "timeline_loader.h"
#include "video_encoder.h"

namespace {

std::string frame_file_name(std::uint32_t show_time) {
    char name[32];
    std::snprintf(name, sizeof name, "%07u.png", static_cast<unsigned>(show_time));
    return name;
}

// What an earlier capture left in a folder: its frames and its music, by name.
bool is_capture_file(const std::string& name) {
    if (name == "music.wav") return true;
    constexpr std::size_t kExtension = 4;   // ".png"
    const std::size_t digits = name.size() - std::min(name.size(), kExtension);
    return digits >= 7 && digits <= 10 && name.compare(digits, kExtension, ".png") == 0 &&
           std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "1,234 frames and music.wav"
std::string earlier_capture_text(const std::vector<std::string>& names) {
    const auto frames = static_cast<std::size_t>(std::count_if(names.begin(), names.end(),
                                                               [](const std::string& n) { return n != "music.wav"; }));
    const bool music = frames < names.size();
    std::string text = frames ? std::to_string(frames) + (frames == 1 ? " frame" : " frames") : "";
    if (music) text += frames ? " and music.wav" : "music.wav";
    return text;
}

// What the flip writes: the current frame when it is wanted, and the first write error.
struct FrameSink {
    const OutputFolder* folder = nullptr;
    VideoEncoder* video = nullptr;          // set: every frame goes to the video instead
    bool wanted = false;
    std::uint32_t show_time = 0;
    std::string error;
    void consume(const Picture& frame) {
        if (!wanted || !error.empty()) return;
        try {
            if (video) {
                video->write_frame(frame);
            } else {
                const std::vector<std::uint8_t> png = encode_png(frame);
                folder->write(frame_file_name(show_time), [&](const ByteSink& out) { out(png.data(), png.size()); });
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
};

// The show time of the frame in which the end cue at end_time closes the show: the first at or after it.
std::uint64_t end_cue_frame(std::uint32_t start, int fps, std::uint32_t end_time) {
    const auto frame_time = [&](std::uint64_t k) { return start + k * 1000 / static_cast<std::uint64_t>(fps); };
    if (end_time <= start) return start;
    std::uint64_t k = (static_cast<std::uint64_t>(end_time - start) * static_cast<std::uint64_t>(fps)) / 1000;
    while (k > 0 && frame_time(k - 1) >= end_time) --k;
    while (frame_time(k) < end_time) ++k;
    return frame_time(k);
}

// The show time of the last frame at or before `last`.
std::uint64_t last_frame(std::uint32_t start, int fps, std::uint64_t last) {
    const auto frame_time = [&](std::uint64_t k) { return start + k * 1000 / static_cast<std::uint64_t>(fps); };
    if (last <= start) return start;
    std::uint64_t k = (last - start) * static_cast<std::uint64_t>(fps) / 1000;
    while (frame_time(k + 1) <= last) ++k;
    while (k > 0 && frame_time(k) > last) --k;
    return frame_time(k);
}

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
    // Stop signals end the capture in order: the frames so far, the music up to them, the video finished.
    StopSignals signals;
    FrameSink sink;
    HeadlessShow show(settings.tick0, settings.start, [&](const Picture& frame) { sink.consume(frame); },
                      [](const std::string& caption, const std::string& text) {
                          std::fprintf(stderr, "%s: %s: %s\n", program_name().c_str(), caption.c_str(), text.c_str());
                      });
    TfrmMain& frmMain = show.form();
    std::unique_ptr<OutputFolder> folder;
    std::unique_ptr<VideoEncoder> video;

    if (!frmMain.EndCueLoaded && !settings.until) {
        std::fprintf(stderr, "%s: the timeline has no end cue; --capture needs --until MS\n", program_name().c_str());
        return 2;
    }
    // The end cue closes the show in the frame at or after it; --until may come first.
    std::uint64_t last = settings.until.value_or(0xFFFFFFFFu);
    if (frmMain.EndCueLoaded) last = std::min(last, end_cue_frame(settings.start, settings.fps, frmMain.EndTime));
    if (!settings.shots.empty() && settings.shots.back() > last) {
        std::fprintf(stderr, "%s: --shots %u lies after the timeline's end cue at %u ms (its last frame is at %llu ms)\n", program_name().c_str(),
                     static_cast<unsigned>(settings.shots.back()), static_cast<unsigned>(frmMain.EndTime),
                     static_cast<unsigned long long>(last));
        return 2;
    }
    // Every limit known from the options and the timeline is met before the first frame.
    if (const std::uint64_t music_ms = last_frame(settings.start, settings.fps, last) - settings.start;
        music_ms > OfflineSoundBackend::kLongestWavMs) {
        const bool by_until = settings.until && *settings.until <= last;
        std::fprintf(stderr,
                     "%s: %s at %llu ms makes %.3f s of music from --start %u, more than a WAV file holds "
                     "(%.3f s); give --until at most %llu\n",
                     program_name().c_str(), by_until ? "--until" : "the timeline's end cue",
                     static_cast<unsigned long long>(last), music_ms / 1000.0, static_cast<unsigned>(settings.start),
                     OfflineSoundBackend::kLongestWavMs / 1000.0,
                     static_cast<unsigned long long>(settings.start + OfflineSoundBackend::kLongestWavMs));
        return 2;
    }
    // What a capture killed outright left of its video's parts; a living one's are held and kept.
    remove_leftover_folders(VideoEncoder::kPartsStem);
    try {
        if (settings.video()) {
            video = std::make_unique<VideoEncoder>(settings.video_file, settings.fps, settings.video_scale,
                                                   [&] { return signals.count() > 0; });
            sink.video = video.get();
        } else {
            folder = std::make_unique<OutputFolder>(settings.directory);
            // Two captures at once would mix their frames.
            folder->lock();
            folder->check_writable();
            // Every name this capture writes: the music, and frame names as wide as the last one's.
            folder->check_name("music.wav");
            folder->check_name(frame_file_name(settings.start));
            folder->check_name(frame_file_name(static_cast<std::uint32_t>(last_frame(settings.start, settings.fps, last))));
            // An earlier capture's frames would mix with ours; they go only when asked, and only
            // now that nothing else can stop the capture before its first frame.
            std::vector<std::string> earlier = folder->names();
            earlier.erase(std::remove_if(earlier.begin(), earlier.end(), [](const std::string& n) { return !is_capture_file(n); }),
                          earlier.end());
            if (!earlier.empty() && !settings.replace)
                throw OutputError(settings.directory + " already holds a capture (" + earlier_capture_text(earlier) +
                                  "); give --replace to replace it, or a new or empty folder");
            for (const std::string& name : earlier) folder->remove(name);
            sink.folder = folder.get();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program_name().c_str(), e.what());
        return 1;
    }

    Progress progress(stderr_is_terminal(), settings.start, last);
    std::size_t next_shot = 0;
    std::optional<std::uint32_t> stopped_at;
    std::uint32_t last_taken = settings.start;
    int stop_signal = 0;
    for (std::uint64_t k = 0;; ++k) {
        const std::uint64_t t = settings.start + k * 1000 / static_cast<std::uint64_t>(settings.fps);
        if (t > 0xFFFFFFFFu || (settings.until && t > *settings.until)) break;
        const auto show_time = static_cast<std::uint32_t>(t);
        // The music heard up to this frame, before the frame's cues act; the sound begins with the first frame.
        try {
            show.advance_to(show_time);
        } catch (const std::exception& e) {
            sink.error = e.what();
            break;
        }

        sink.show_time = show_time;
        last_taken = show_time;
        if (settings.shots.empty()) {
            sink.wanted = true;
        } else {
            sink.wanted = next_shot < settings.shots.size() && show_time >= settings.shots[next_shot];
            while (next_shot < settings.shots.size() && show_time >= settings.shots[next_shot]) ++next_shot;
        }
        frmMain.timer_event_reported();
        if (signals.count() > 0) {
            stopped_at = show_time;
            stop_signal = signals.last();
        }
        if (!sink.error.empty()) break;
        progress.show(show_time);
        if (show.closed()) break;
        if (stopped_at) {
            frmMain.Close();
            break;
        }
    }
    if (sink.error.empty() && !stopped_at)
        progress.show(static_cast<std::uint32_t>(std::min<std::uint64_t>(last, 0xFFFFFFFFu)), true);
    progress.end();

    bool failed = false;
    const auto report = [&](const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", program_name().c_str(), message.c_str());
        failed = true;
    };
    if (!sink.error.empty()) report(sink.error);
    if (stopped_at)
        std::fprintf(stderr, "%s: stopped by %s at show time %u ms (the last frame taken)\n", program_name().c_str(),
                     signal_name(stop_signal).c_str(), static_cast<unsigned>(*stopped_at));

    // The music up to the last frame; a video that cannot be finished needs none.
    const auto music = [&](const ByteSink& out) { show.sound().write_wav(out); };
    const unsigned before_music = signals.count();
    try {
        if (!video) folder->write("music.wav", music);
        else if (!failed) video->write_music(music);
    } catch (const std::exception& e) {
        report(e.what());
    }
    // A first stop while the music is written leaves it whole (it is the recording's last part)
    // and ends the capture as a stop during the frames does.
    if (signals.count() > before_music && !stop_signal) {
        stop_signal = signals.last();
        std::fprintf(stderr, "%s: stopped by %s while writing the music (the last frame taken is at show time %u ms)\n",
                     program_name().c_str(), signal_name(stop_signal).c_str(), static_cast<unsigned>(last_taken));
    }
    if (video && !failed) {
        // A stop signal after the first, during the music or the finishing, abandons the video: a
        // second Ctrl-C means "now".
        const unsigned seen = stopped_at ? before_music : signals.count();
        try {
            video->finish([&] { return signals.count() > seen; });
        } catch (const std::exception& e) {
            report(e.what());
        }
        if (signals.count() > seen && !stop_signal) {
            stop_signal = signals.last();
            std::fprintf(stderr, "%s: stopped by %s while finishing the video\n", program_name().c_str(), signal_name(stop_signal).c_str());
        }
    }
    video.reset();
    if (!frmMain.TimelineLoadedCleanly)
        report(std::string("the recording runs as the show would, but ") + kTimelineFileName + " could not be read (see above)");
    if (stop_signal) return 128 + stop_signal;
    return failed ? 1 : 0;
}
