// A video file with sound made by the ffmpeg program: raw frames go down a pipe while the show
// runs, the music is muxed in when it is complete. ffmpeg is started with an argument vector,
// never through a shell, so any file name is safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "output_folder.h"
#include "picture.h"
#include "process.h"

struct VideoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VideoEncoder {
public:
    // How long ffmpeg may take nothing once a stop is requested before it is given up as stalled
    static constexpr int kStallGraceMs = 500;
    // How the private folders for the parts begin, in the temporary folder
    static constexpr const char* kPartsStem = "tolvik-video-";

    // Checks the file's folder (made when missing, writable, the name fits), then starts ffmpeg
    // for file_name (.mp4, .mkv or .webm) at fps frames a second, the picture enlarged scale
    // times by repeating pixels. stop_requested is asked while a frame waits for ffmpeg. Throws VideoError (ffmpeg missing, no temporary directory,
    // unknown extension) or OutputError (the folder or the name), before ffmpeg starts.
    VideoEncoder(const std::string& file_name, int fps, int scale = 1, std::function<bool()> stop_requested = {});
    ~VideoEncoder();                        // an unfinished video is abandoned: ffmpeg ended, its parts removed
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // 800 x 600. Throws VideoError when ffmpeg has stopped, or, once a stop is requested, has
    // taken nothing for kStallGraceMs (it is ended then).
    void write_frame(const Picture& frame);
    void write_music(const std::function<void(const ByteSink&)>& fill); // the WAV, before finish(); throws OutputError
    // Ends the frames, muxes the music in and puts the file in place. abandon is asked while
    // ffmpeg works: when it says so, ffmpeg is ended and nothing is made. Throws VideoError, OutputError.
    void finish(const std::function<bool()>& abandon = {});
    const std::string& file_name() const { return file_name_; }

    // The ffmpeg arguments of both steps, for a file of this name (the container from its extension)
    static std::vector<std::string> encode_arguments(const std::string& file_name, int fps, const std::string& video_part,
                                                     int scale = 1);
    static std::vector<std::string> mux_arguments(const std::string& file_name, const std::string& video_part,
                                                  const std::string& music_part, const std::string& output);

private:
    void abandon();
    std::string part(const char* name) const;

    std::string file_name_;
    std::unique_ptr<OutputFolder> folder_;  // where the video goes
    std::unique_ptr<PrivateFolder> work_;   // for the parts
    std::unique_ptr<OutputFolder> parts_;
    std::unique_ptr<ChildProgram> encoder_;
    std::function<bool()> stop_requested_;
    std::vector<std::uint8_t> rgb_;
};
