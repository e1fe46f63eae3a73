// The names of the stop signals, for messages: the same in the page, whose C library has them.
#include "process.h"

#include <csignal>

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}
