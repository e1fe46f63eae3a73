#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_read.h"

namespace {

namespace fs = std::filesystem;

class BoundedRead : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tolvik_file_read_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    fs::path dir_;
};

struct SizeCase {
    const char* name;
    std::string bytes;
    std::size_t bound;
    int stop;
    const char* read;                       // null: refused as too large
};

class BoundedReadSize : public BoundedRead, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BoundedReadSize, ReadsUpToTheBoundAndNoFurther) {
    const SizeCase& c = GetParam();
    const std::string path = write("data", c.bytes);
    if (c.read) {
        EXPECT_EQ(read_bounded_file(path, c.bound, c.stop), c.read);
    } else {
        try {
            read_bounded_file(path, c.bound, c.stop);
            ADD_FAILURE() << "read beyond the bound";
        } catch (const FileReadError& e) {
            EXPECT_EQ(e.kind(), FileReadError::Kind::TooLarge);
            EXPECT_EQ(std::string(e.what()), path + ": is larger than " + describe_size(c.bound));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedReadSize,
    ::testing::Values(SizeCase{"Empty", "", 0, -1, ""}, SizeCase{"ExactlyTheBound", "abcd", 4, -1, "abcd"},
                      SizeCase{"OneByteOver", "abcde", 4, -1, nullptr},
                      SizeCase{"StopByteEndsTheText", "ab\x1A" "cdefgh", 4, 0x1A, "ab"},
                      SizeCase{"TailAfterStopIsNotCounted", "abcd\x1A" "efghijkl", 4, 0x1A, "abcd"},
                      SizeCase{"OverBeforeTheStop", "abcde\x1A", 4, 0x1A, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A file's claimed size decides nothing: /proc files claim 0 bytes and may hold gigabytes.
TEST_F(BoundedRead, CountsWhatIsReadNotWhatTheFileClaims) {
    ASSERT_EQ(fs::file_size("/proc/self/maps"), 0u);
    EXPECT_FALSE(read_bounded_file("/proc/self/maps", 1 << 20).empty());
    try {
        read_bounded_file("/proc/self/maps", 16);
        ADD_FAILURE() << "read beyond the bound";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.kind(), FileReadError::Kind::TooLarge);
    }
    // A sparse file of a gigabyte is refused after the bound, not read to its end.
    const std::string sparse = write("sparse", "x");
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    EXPECT_THROW(read_bounded_file(sparse, 1 << 20), FileReadError);
}

TEST_F(BoundedRead, RefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    const struct {
        std::string path;
        FileReadError::Kind kind;
    } cases[] = {
        {(dir_ / "missing").string(), FileReadError::Kind::Open},
        {(dir_ / "folder").string(), FileReadError::Kind::NotRegular},
        {(dir_ / "fifo").string(), FileReadError::Kind::NotRegular},  // no writer, and no wait for one
        {"/dev/zero", FileReadError::Kind::NotRegular},
    };
    for (const auto& c : cases) {
        try {
            read_bounded_file(c.path, 1 << 20);
            ADD_FAILURE() << c.path << " was read";
        } catch (const FileReadError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.path;
            EXPECT_EQ(std::string(e.what()).rfind(c.path + ": ", 0), 0u) << e.what();
        }
    }
}

TEST(DescribeSize, NamesTheBoundAsTheMessagesDo) {
    EXPECT_EQ(describe_size(64u << 20), "64 MiB");
    EXPECT_EQ(describe_size(3u << 19), "1536 KiB");
    EXPECT_EQ(describe_size(512u << 10), "512 KiB");
    EXPECT_EQ(describe_size(100), "100 bytes");
}

}  // namespace
