// Video capture where the ffmpeg process is not wired up yet (the Windows build): the same
// clear refusal as a missing ffmpeg, pointing to the PNG capture that works everywhere.
#include "video_encoder.h"

VideoEncoder::VideoEncoder(const std::string& file_name, int) : file_name_(file_name) {
    throw VideoError("video capture (" + file_name +
                     ") is not available in this build; give --capture a directory for PNG frames");
}

VideoEncoder::~VideoEncoder() = default;
void VideoEncoder::write_frame(const Picture&) { throw VideoError("no video is being made"); }
std::string VideoEncoder::music_path() const { return {}; }
void VideoEncoder::finish() { throw VideoError("no video is being made"); }
void VideoEncoder::abandon() {}
