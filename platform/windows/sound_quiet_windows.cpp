// Windows' audio drivers say nothing on stderr: there is nothing to silence.
#include "sound_quiet.h"

QuietAudioErrors::QuietAudioErrors() = default;
QuietAudioErrors::~QuietAudioErrors() = default;
