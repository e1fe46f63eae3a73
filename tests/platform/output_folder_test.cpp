/*
 * Checks against the real file system that a write either replaces a file whole or changes
 * nothing, that names are vetted before use, that one object at a time can claim a folder, and
 * that removal takes a name and not what it points to. Each test starts from a fresh directory
 * holding just x.wav with the text old, and compares its entries and contents afterwards. The
 * second half points TMPDIR at that directory, so that private folders are made, and leftover ones
 * looked for, where the test controls the surroundings.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "output_folder.h"

namespace fs = std::filesystem;

namespace {

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier process with the same id may have left, so the set comparisons
        // start from one known file.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "x.wav") << "old";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
        return n;
    }
    // A file that cannot be opened reads as an empty string, since the stream iterator starts at
    // its end.
    std::string content(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // One folder per process: CTest runs the fixture's tests side by side.
    const fs::path dir_ = fs::temp_directory_path() / ("tolvik_output_folder_test_" + std::to_string(::getpid()));
};

// Whatever way the writing fails, the folder is as it was: the older file, no temporary one.
TEST_F(OutputFolderTest, FailedWriteLeavesTheFolderAsItWas) {
    const OutputFolder folder(dir_.string());
    try {
        folder.write("x.wav", [](const ByteSink& out) {
            // Bytes go out before the throw, so the failure comes in the middle of a write and
            // there is something to undo.
            out("new", 3);
            throw std::runtime_error("the samples are gone");
        });
        FAIL() << "no error";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + (dir_ / "x.wav").string() +
                                                ": the samples are gone (nothing of it was kept)");
    }
    EXPECT_EQ(names(), std::set<std::string>{"x.wav"});
    EXPECT_EQ(content("x.wav"), "old");

    // The same object must still be usable after a failed write; this one goes through and
    // replaces the old content.
    folder.write("x.wav", [](const ByteSink& out) { out("new", 3); });
    EXPECT_EQ(names(), std::set<std::string>{"x.wav"});
    EXPECT_EQ(content("x.wav"), "new");
}

TEST_F(OutputFolderTest, NamesThatCannotBeMadeAreRefusedUpFront) {
    const OutputFolder folder(dir_.string());
    EXPECT_NO_THROW(folder.check_name(std::string(200, 'a') + ".mp4"));
    // With its extension the long name has 304 characters, past the 255 bytes that common file
    // systems allow, while the accepted one above has 204. The other two would lead into a
    // subfolder or to the parent.
    for (const std::string& name : {std::string(300, 'a') + ".mp4", std::string("sub/x.mp4"), std::string("..")})
        EXPECT_THROW(folder.check_name(name), OutputError) << name;
    fs::create_directory(dir_ / "taken.mp4");
    EXPECT_THROW(folder.check_name("taken.mp4"), OutputError) << "a folder of that name";
}

// One claim at a time, from any object or process; it ends with its object.
TEST_F(OutputFolderTest, SecondLockIsRefusedUntilTheFirstEnds) {
    auto first = std::make_unique<OutputFolder>(dir_.string());
    first->lock();
    // Both objects live in this process, so a lock that belongs to the process as a whole would
    // let the second one through.
    OutputFolder second(dir_.string());
    try {
        second.lock();
        FAIL() << "the second lock was given";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), dir_.string() + " is in use by another capture writing into it");
    }
    // Destroying the first object is the release; the second, refused a moment ago, can then claim
    // the folder without being rebuilt.
    first.reset();
    EXPECT_NO_THROW(second.lock());
    EXPECT_EQ(names(), std::set<std::string>{"x.wav"}) << "the lock leaves no file";
}

// A link is removed itself, its target kept; a folder is never removed; a missing name is no error.
TEST_F(OutputFolderTest, RemoveTakesTheNameOnly) {
    const fs::path outside = dir_.string() + "_target";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, dir_ / "0000000.png");
    fs::create_directory(dir_ / "music.wav");
    const OutputFolder folder(dir_.string());
    const std::vector<std::string> listed = folder.names();
    EXPECT_EQ((std::set<std::string>{listed.begin(), listed.end()}), (std::set<std::string>{"x.wav", "0000000.png", "music.wav"}));
    folder.remove("0000000.png");
    folder.remove("gone.png");
    EXPECT_THROW(folder.remove("music.wav"), OutputError);
    EXPECT_EQ(names(), (std::set<std::string>{"x.wav", "music.wav"}));
    EXPECT_TRUE(fs::exists(outside));
    fs::remove(outside);
}

// The temporary folder as TMPDIR names it, for one test.
class TemporaryFolderTest : public OutputFolderTest {
protected:
    // The base class runs first, because TMPDIR must name an existing directory. dir_ was fixed at
    // construction, from the former TMPDIR, so changing the variable here does not move it.
    void SetUp() override {
        OutputFolderTest::SetUp();
        const char* old = std::getenv("TMPDIR");
        if (old) old_ = old;
        ::setenv("TMPDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
        OutputFolderTest::TearDown();
    }
    // A folder as a run killed outright leaves it: its parts and its lock, held by nobody.
    void leftover(const fs::path& path) const {
        fs::create_directories(path / "sub");
        std::ofstream(path / "video.mkv") << "part";
        std::ofstream(path / "sub" / "deeper") << "part";
        std::ofstream(path / "lock");
    }
    // Empty when TMPDIR was not set, which TearDown must tell apart from set to an empty string.
    std::optional<std::string> old_;
};

// The number of descriptors this process has open.
std::size_t open_descriptors() {
    // The iterator reading the directory holds a descriptor too and counts it. That adds the same
    // to each call, so compare two results and do not read one as exact.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(TemporaryFolderTest, PrivateFolderIsMadeThereAndGoesWithAllItHolds) {
    std::string path;
    const std::size_t descriptors = open_descriptors();
    {
        const PrivateFolder folder("tolvik-test-");
        path = folder.path();
        EXPECT_EQ(fs::path(path).parent_path(), dir_);
        EXPECT_EQ(fs::path(path).filename().string().rfind("tolvik-test-", 0), 0u) << path;
        std::ofstream(fs::path(path) / "video.mkv") << "part";
        fs::create_directory(fs::path(path) / "sub");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(open_descriptors(), descriptors) << "a descriptor was left open";
}

// Only this user's own folders of the prefix, not links, and only those no living run holds.
TEST_F(TemporaryFolderTest, LeftoversAreRemovedOnlyWhenTheirsAndFree) {
    const std::string stem = "tolvik-test-";
    leftover(dir_ / (stem + "killed"));
    leftover(dir_ / (stem + "killed2"));
    const PrivateFolder living(stem);
    leftover(dir_ / (stem + "held"));          // another process's, living: its lock is taken
    // flock belongs to the open file, not the process, so this separate open conflicts with a
    // later one made in the same process and can stand in for another run.
    const int held = ::open((dir_ / (stem + "held") / "lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    leftover(dir_ / "other-prefix-killed");
    fs::create_directory(dir_ / (stem + "unlocked"));  // died before its lock was in place
    const fs::path target = dir_.string() + "_link_target";
    leftover(target);
    fs::create_directory_symlink(target, dir_ / (stem + "link"));
    fs::create_directory(dir_ / (stem + "linked-lock"));
    // The link leads to a lock file nobody holds. Following it would make this folder look free,
    // yet it must be kept.
    fs::create_symlink(target / "lock", dir_ / (stem + "linked-lock") / "lock");
    std::ofstream(dir_ / (stem + "file")) << "not a folder";
    const bool root = ::geteuid() == 0;
    if (root) {
        leftover(dir_ / (stem + "someone-else"));
        ASSERT_EQ(::chown((dir_ / (stem + "someone-else")).c_str(), 65534, 65534), 0);
    }

    // Counted after held is opened, so the test's own descriptor is in both numbers.
    const std::size_t descriptors = open_descriptors();
    const std::vector<std::string> removed = remove_leftover_folders(stem);
    EXPECT_EQ(open_descriptors(), descriptors) << "a descriptor was left open";
    EXPECT_EQ((std::set<std::string>{removed.begin(), removed.end()}),
              (std::set<std::string>{(dir_ / (stem + "killed")).string(), (dir_ / (stem + "killed2")).string()}));
    std::set<std::string> kept{"x.wav", fs::path(living.path()).filename().string(), stem + "held", "other-prefix-killed",
                               stem + "unlocked", stem + "link", stem + "linked-lock", stem + "file"};
    if (root) kept.insert(stem + "someone-else");
    EXPECT_EQ(names(), kept);
    EXPECT_TRUE(fs::exists(target / "sub" / "deeper")) << "a link was followed";
    EXPECT_TRUE(fs::exists(fs::path(living.path()) / "lock"));
    if (!root) std::printf("not root: the folder of another owner is not tried\n");
    ::close(held);
    fs::remove_all(target);
}

}  // namespace
