#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Headless unless the caller chose drivers.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The show refuses a driver that shows nothing; the tests watch it run there all the same.
    setenv("TOLVIK_ALLOW_HIDDEN_DISPLAY", "1", 0);
    // The programs the tests start inherit this: a sanitized child reports no leak that a
    // third-party library keeps on purpose.
    setenv("LSAN_OPTIONS", "suppressions=" TOLVIK_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
