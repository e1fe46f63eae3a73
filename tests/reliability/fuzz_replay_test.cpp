// Every seed and every input a fuzz run ever broke the show with, fed again to the same entry
// point as the fuzz target, so the normal suite keeps them fixed.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_entries.h"
#include "paths.h"
#include "reliability_support.h"

namespace {

using namespace reliability;

const fs::path kFuzzDir = fs::path(TOLVIK_SOURCE_DIR) / "tests" / "fuzz";

// corpus/<target>/* and regressions/<target>/*, sorted.
std::vector<fs::path> inputs_of(const std::string& target) {
    std::vector<fs::path> files;
    for (const char* kept : {"corpus", "regressions"}) {
        const fs::path dir = kFuzzDir / kept / target;
        // A target may have only one of the two folders; iterating a missing one would throw.
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    // Directory iteration has no specified order, so sorting keeps the replay order the same from
    // run to run.
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public ::testing::Test {
protected:
    // The entry returns null when an input passes, otherwise a text naming the problem.
    void replay(const std::string& target, const std::function<const char*(std::string_view)>& entry) {
        const auto files = inputs_of(target);
        // Without this, a wrong target name would run the loop zero times and pass.
        ASSERT_FALSE(files.empty()) << "no seeds for " << target;
        for (const fs::path& file : files) {
            const std::string bytes = read_file(file);
            const char* problem = entry(bytes);
            // EXPECT lets the remaining inputs run after a failure; the message is built only on
            // failure, so a null problem is never streamed.
            EXPECT_EQ(problem, nullptr) << file.lexically_relative(kFuzzDir) << ": " << problem;
        }
    }
    ScratchDir dir_;
};

TEST_F(FuzzReplay, Timeline) { replay("timeline_fuzz", [](std::string_view b) { return fuzz::timeline(b); }); }

TEST_F(FuzzReplay, Credits) {
    // Nothing here creates this folder, so the data directory holds no files.
    set_data_directory((dir_ / "no_credits_here").string());
    TDirectDrawSurface back;
    back.SetSize(800, 600);
    replay("credits_fuzz", [&](std::string_view b) { return fuzz::credits(b, back); });
    // A failed ASSERT inside replay returns only from replay, so this reset still runs.
    set_data_directory("");
}

TEST_F(FuzzReplay, Module) {
    const std::string path = (dir_ / "Aryx.s3m").string();
    replay("module_fuzz", [&](std::string_view b) { return fuzz::module(b, path); });
}

}  // namespace
