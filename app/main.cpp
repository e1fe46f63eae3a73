// Program start: options, the seed, then the show, the check or the capture.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "UMain.h"
#include "capture.h"
#include "options.h"
#include "paths.h"
#include "random.h"
#include "timeline_loader.h"

int main(int argc, char** argv) {
    set_program_name(argc > 0 ? argv[0] : nullptr);
    Options options;
    try {
        options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionsError& e) {
        std::fprintf(stderr, "%s: %s (try --help)\n", program_name().c_str(), e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(usage_text(program_name()).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts(version_text(program_name()).c_str());
        return 0;
    }
    if (options.data_directory) set_data_directory(*options.data_directory);
    if (options.check) return run_timeline_check(std::cout, std::cerr);

    seed_random(options.seed ? *options.seed : time_of_day_seed());
    // Whatever escapes (no temporary file for the samples, no memory) ends with a message, not an abort.
    try {
        if (options.capture) return run_capture(*options.capture);
        ShowSettings settings;
        settings.windowed = options.windowed;
        settings.display_index = options.display_index;
        settings.scale = options.scale;
        settings.controls.start = options.start;
        settings.controls.author = options.author;
        return run_show(settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program_name().c_str(), e.what());
        return 1;
    }
}
