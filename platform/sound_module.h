// What the sound backends share: loading a module file and the table of loaded songs.
// Private to platform/: only the backends include it (libopenmpt is not part of the public interface).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "sound.h"

namespace sound_internal {

// The whole file as a module that plays once; null when the file is missing, unreadable, empty,
// not a module, or an S3M file shorter than the blocks its header points to.
std::unique_ptr<openmpt::module> load_module(const char* path);

// libopenmpt plays a cut-off S3M without complaint, so the loader checks the file itself.
bool s3m_is_complete(const std::vector<std::uint8_t>& file);

struct Song {
    std::unique_ptr<openmpt::module> module;
    bool playing = false;
    bool paused = false;                    // playing, but nothing is rendered and the position holds
};

// Moves the song to ms of song time, notes already sounding there included, for output at rate Hz.
void seek(Song& song, std::uint32_t ms, int rate);

// Owns the loaded songs; a handle is the song's address, and only handles in the table are honoured.
class SongTable {
public:
    FMUSIC_MODULE* add(std::unique_ptr<openmpt::module> module);
    Song* find(FMUSIC_MODULE* handle) const;        // null for null or unknown handles
    void remove(FMUSIC_MODULE* handle);
private:
    std::vector<std::unique_ptr<Song>> songs_;
};

}  // namespace sound_internal
