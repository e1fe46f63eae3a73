// A page cannot start programs, and emscripten's C library has no posix_spawnp: recording to
// a video file (ffmpeg) fails there with a message, as where ffmpeg is missing.
#include <cerrno>
#include <spawn.h>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
    return ENOSYS;
}
