// ALSA reports a missing card in several lines of its own on stderr while SDL tries to open
// it. Its error handler is set through the library SDL itself loads (one copy per process),
// for the time of the attempt only.
#include "sound_quiet.h"

#include <dlfcn.h>

namespace {
extern "C" void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetHandler = int (*)(Handler);
}  // namespace

QuietAudioErrors::QuietAudioErrors() {
    library_ = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (library_) restore_ = dlsym(library_, "snd_lib_error_set_handler");
    if (restore_) reinterpret_cast<SetHandler>(restore_)(&quiet_alsa_error);
}

QuietAudioErrors::~QuietAudioErrors() {
    if (restore_) reinterpret_cast<SetHandler>(restore_)(nullptr);  // back to ALSA's own reporting
    if (library_) dlclose(library_);
}
