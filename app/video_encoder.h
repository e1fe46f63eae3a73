// A video file with sound made by the ffmpeg program: raw frames go down a pipe while the show
// runs, the music is muxed in when it is complete. ffmpeg is started with an argument vector,
// never through a shell, so any file name is safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

#include "picture.h"

struct VideoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VideoEncoder {
public:
    // Starts ffmpeg for file_name (.mp4, .mkv or .webm) at fps frames a second.
    // Throws VideoError: ffmpeg missing, no temporary directory, unknown extension.
    VideoEncoder(const std::string& file_name, int fps);
    ~VideoEncoder();                        // an unfinished video is abandoned and its parts removed
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    void write_frame(const Picture& frame); // 800 x 600; throws VideoError when ffmpeg has stopped
    std::string music_path() const;         // where the caller writes the WAV before finish()
    void finish();                          // ends the frames, muxes the music in; throws VideoError

    // The ffmpeg arguments of both steps, for a file of this name (the container from its extension)
    static std::vector<std::string> encode_arguments(const std::string& file_name, int fps, const std::string& video_part);
    static std::vector<std::string> mux_arguments(const std::string& file_name, const std::string& video_part,
                                                  const std::string& music_part);

private:
    void abandon();

    std::string file_name_;
    std::filesystem::path work_;            // temporary directory for the two parts
    pid_t encoder_ = -1;
    int pipe_ = -1;
    std::vector<std::uint8_t> rgb_;
};

// Starts a program found on PATH (argv[0] is its name) in its own process group, so the
// terminal's Ctrl-C reaches only the show, which then finishes the video properly.
// stdin is stdin_fd, or /dev/null when negative; stdout is /dev/null; stderr is shared.
// Throws VideoError when it cannot be started; the message says so plainly when it is not installed.
pid_t spawn_program(const std::vector<std::string>& argv, int stdin_fd);
int wait_program(pid_t pid);                // its exit status, or 128 + the signal that ended it
