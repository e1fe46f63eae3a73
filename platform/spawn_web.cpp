// A page cannot start programs, and emscripten's C library has neither posix_spawnp nor prctl:
// recording to a video file (ffmpeg) fails there with a message, as where ffmpeg is missing.
#include <cerrno>
#include <spawn.h>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                            char* const[], char* const[]) {
    return ENOSYS;
}

extern "C" int prctl(int, ...) {
    errno = ENOSYS;
    return -1;
}
