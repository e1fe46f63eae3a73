// Installs the build into a temporary prefix and runs the installed show through its link on PATH.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

#ifndef TOLVIK_CMAKE_COMMAND
// Used when the build does not define the macro: whichever cmake is found on PATH.
#define TOLVIK_CMAKE_COMMAND "cmake"
#endif

// Single quotes for the shell (the test's own paths hold no quote).
std::string quoted(const std::string& text) {
    std::string q(1, '\'');
    q += text;
    q += '\'';
    return q;
}

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string,
// without an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CommandResult {
    int exit_code = -1;
    std::string out, err;
};

// One prefix for the whole suite: installing once is enough to look at every part.
class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps simultaneous runs apart, and a leftover directory of the same name
        // is removed. root_ must be set first, since prefix() and run_command() both read it.
        root_ = new fs::path(fs::temp_directory_path() / ("install_test_" + std::to_string(getpid())));
        fs::remove_all(*root_);
        fs::create_directories(*root_);
        const fs::path build = fs::path(TOLVIK_BIN_DIR).parent_path();
        install_ = new CommandResult(run_command(quoted(TOLVIK_CMAKE_COMMAND) + " --install " + quoted(build.string()) +
                                                 " --prefix " + quoted(prefix().string())));
    }
    static void TearDownTestSuite() {
        // The path is read through root_, so the tree is removed before the pointer is freed.
        fs::remove_all(*root_);
        delete install_;
        delete root_;
    }
    // Runs before each test, so a failed install stops it here with cmake's own output instead of
    // a trail of missing files.
    void SetUp() override { ASSERT_EQ(install_->exit_code, 0) << install_->out << install_->err; }

    // With a space in the name, a path left unquoted in a command would split in two and fail.
    static fs::path prefix() { return *root_ / "prefix with space"; }
    // std::system returns only a status, so the output goes to two files under root_ and is read
    // back. Each call overwrites them, so calls must not overlap. The redirections bind to the
    // last command in the string, so pass a single one. Input from /dev/null gives a command that
    // asks something end of file instead of a wait.
    static CommandResult run_command(const std::string& command) {
        const fs::path out = *root_ / "out.txt", err = *root_ / "err.txt";
        const int status = std::system((command + " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null").c_str());
        CommandResult r;
        // The status is a wait status, not the exit code: on Linux an exit code of 1 arrives as
        // 256. A shell killed by a signal has no exit code and gives -1, which cannot pass for
        // success.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    // Both are owned by the suite: filled in SetUpTestSuite, shared by the tests, freed in
    // TearDownTestSuite.
    static fs::path* root_;
    static CommandResult* install_;
};
fs::path* Install::root_ = nullptr;
CommandResult* Install::install_ = nullptr;

// PNG stores numbers high byte first, so 00 00 01 00 gives 256. Going through unsigned char stops
// a byte such as 0x80 from being sign-extended over the higher ones. The caller makes sure that at
// + 3 lies inside the string.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

TEST_F(Install, ProgramAndDataShareOneDirectory) {
    const fs::path lib = prefix() / "lib" / "tolvik-demo";
    for (const char* name : {"tolvik_demo", "Efekty.dat", "Aryx.s3m", "Napisy.dat"})
        EXPECT_TRUE(fs::is_regular_file(lib / name)) << name;
    // A regular file can still lack the execute bit; this asks whether the current user may run
    // it.
    EXPECT_EQ(access((lib / "tolvik_demo").c_str(), X_OK), 0);
    EXPECT_EQ(read_file(lib / "Efekty.dat"), read_file(fs::path(TOLVIK_BIN_DIR) / "Efekty.dat"));
}

TEST_F(Install, LinkOnPathIsRelative) {
    const fs::path link = prefix() / "bin" / "tolvik-demo";
    ASSERT_TRUE(fs::is_symlink(link));
    // read_symlink returns the stored text, unresolved. Counted from bin, ../lib stays inside the
    // prefix, so the link survives moving the whole tree.
    EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/tolvik-demo/tolvik_demo"));
}

TEST_F(Install, DesktopEntryStartsTheShowWithItsIcon) {
    const std::string entry = read_file(prefix() / "share" / "applications" / "tolvik-demo.desktop");
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    // The newlines on both sides force whole-line matches: without the first, "Exec=tolvik-demo"
    // would also be found in a TryExec line.
    for (const char* line : {"\nType=Application\n", "\nName=Tolvik demo\n", "\nExec=tolvik-demo\n",
                             "\nIcon=tolvik-demo\n", "\nCategories=AudioVideo;Video;\n", "\nTerminal=false\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    // Not an optional check: the test dependencies install the validator (desktop-file-utils).
    ASSERT_EQ(std::system("command -v desktop-file-validate >/dev/null 2>&1"), 0)
        << "desktop-file-validate is missing: scripts/install_deps.sh test installs it";
    const CommandResult check =
        run_command("desktop-file-validate " + quoted((prefix() / "share" / "applications" / "tolvik-demo.desktop").string()));
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // Its hints and warnings count too: each would be one more line on a packager's screen.
    EXPECT_EQ(check.out + check.err, "");
}

// Every size a desktop looks for, each in the folder of its size.
TEST_F(Install, IconIsASquarePngOfTheShowsColoursInEverySize) {
    for (const unsigned side : {16u, 32u, 48u, 64u, 128u, 256u}) {
        SCOPED_TRACE(side);
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const std::string png = read_file(prefix() / "share" / "icons" / "hicolor" / size / "apps" / "tolvik-demo.png");
        // The 8-byte signature and the complete IHDR chunk (4 length, 4 type, 13 data, 4 checksum)
        // make 33 bytes, so the fixed offsets below are in range. Width starts at 16, height at
        // 20.
        ASSERT_GE(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(png, 16), side);
        EXPECT_EQ(be32(png, 20), side);
        EXPECT_GT(png.size(), side * 8);  // a captured picture, not a flat square
    }
}

// The Windows program's icon is made from the same picture: one .ico holding it as PNG images
// at the four sizes Explorer asks for, each entry pointing at a whole PNG of that size.
TEST_F(Install, WindowsIconHoldsThePictureAtFourSizes) {
    const fs::path ico = *root_ / "tolvik-demo.ico";
    const fs::path make_icon = fs::path(TOLVIK_BIN_DIR).parent_path() / "tools" / "make_icon";
    const fs::path png = prefix() / "share" / "icons" / "hicolor" / "256x256" / "apps" / "tolvik-demo.png";
    const CommandResult made = run_command(quoted(make_icon.string()) + " ico " + quoted(png.string()) + " " + quoted(ico.string()));
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string file = read_file(ico);
    // Reads a little-endian number from its highest byte down: 01 02 gives 0x02, then 0x0201.
    // file.at throws past the end, so a short file fails the test.
    auto le = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file.at(at + i));
        return v;
    };
    ASSERT_GE(file.size(), 6u + 4 * 16);
    EXPECT_EQ(le(0, 2), 0u);  // reserved
    EXPECT_EQ(le(2, 2), 1u);  // an icon, not a cursor
    ASSERT_EQ(le(4, 2), 4u);
    const std::uint32_t sides[] = {256, 48, 32, 16};
    // The images must follow the 70 bytes of header and directory without gaps: the first starts
    // at 70, each next one where the previous ended, and the last ends with the file.
    std::size_t expected_offset = 6 + 4 * 16;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t entry = 6 + 16 * i;
        SCOPED_TRACE(sides[i]);
        EXPECT_EQ(le(entry, 1), sides[i] % 256);  // 0 stands for 256
        EXPECT_EQ(le(entry + 1, 1), sides[i] % 256);
        const std::uint32_t size = le(entry + 8, 4), offset = le(entry + 12, 4);
        EXPECT_EQ(offset, expected_offset);
        // Widened before adding, so that on a 64-bit build a huge offset and size cannot wrap
        // round and pass. It must hold before substr, which throws when the offset is past the
        // end.
        ASSERT_LE(std::size_t{offset} + size, file.size());
        const std::string image = file.substr(offset, size);
        EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(be32(image, 16), sides[i]);
        EXPECT_EQ(be32(image, 20), sides[i]);
        expected_offset = offset + size;
    }
    EXPECT_EQ(expected_offset, file.size());
}

TEST_F(Install, ManualPageHasEverySection) {
    const fs::path page = prefix() / "share" / "man" / "man6" / "tolvik-demo.6";
    const std::string text = read_file(page);
    ASSERT_EQ(text.rfind(".TH TOLVIK-DEMO 6 ", 0), 0u);
    // Only the first line is searched, so the version has to stand in the title line itself.
    EXPECT_NE(text.substr(0, text.find('\n')).find("\"Tolvik demo " TOLVIK_VERSION "\""), std::string::npos);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(text.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
    // Every option the program knows is described.
    const CommandResult help = run_command(quoted((prefix() / "bin" / "tolvik-demo").string()) + " --help");
    for (std::size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        // The name runs from behind the hyphens to the next space, equals sign or newline: for
        // "--seed N" the end is at + 6, which leaves 4 characters, "seed".
        const std::string option = help.out.substr(at + 2, help.out.find_first_of(" =\n", at) - at - 2);
        std::string roff;  // a hyphen inside a name is escaped too, so that it prints as one
        for (const char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(text.find("\\-\\-" + roff), std::string::npos) << option;
    }
    // Without groff this part is skipped. -z formats without printing and -ww turns on all
    // warnings, so anything on stderr is a complaint about the page.
    if (std::system("command -v groff >/dev/null 2>&1") == 0) {
        const CommandResult render = run_command("groff -man -Tutf8 -ww -z " + quoted(page.string()));
        EXPECT_EQ(render.exit_code, 0);
        EXPECT_EQ(render.err, "");
    }
}

TEST_F(Install, InstalledShowChecksItsTimelineThroughTheLink) {
    const CommandResult installed = run_command(quoted((prefix() / "bin" / "tolvik-demo").string()) + " --check");
    EXPECT_EQ(installed.exit_code, 0) << installed.err;
    const CommandResult built = run_command(quoted(std::string(TOLVIK_BIN_DIR) + "/tolvik_demo") + " --check");
    EXPECT_EQ(installed.out, built.out);
    // Two empty outputs would be equal as well; this line shows that a timeline was really
    // printed.
    EXPECT_NE(installed.out.find("\nend "), std::string::npos);
}

TEST_F(Install, InstalledShowCapturesThroughTheLink) {
    const fs::path frames = *root_ / "frames";
    const CommandResult r = run_command(quoted((prefix() / "bin" / "tolvik-demo").string()) + " --capture " +
                                        quoted(frames.string()) + " --until 100 --fps 10 --seed 1");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(frames)) names.insert(e.path().filename().string());
    // At 10 frames a second frames lie 100 ms apart, so a run until 100 gives two, named by their
    // time. Comparing sets ignores directory order and still catches an extra file.
    EXPECT_EQ(names, (std::set<std::string>{"0000000.png", "0000100.png", "music.wav"}));
    // A plain WAV header takes 44 bytes, so anything above that is sound data.
    EXPECT_GT(fs::file_size(frames / "music.wav"), 44u);  // the installed module was found and played
}

}  // namespace
