#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_print.h"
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

// Longer than one read of the file, so that the bound is met with part of the file already kept.
const std::string kHundredThousand(100000, 'a');

void PrintTo(const SizeCase& c, std::ostream* os) {
    CaseFields fields(os);
    fields("bytes", c.bytes)("bound", c.bound)("stop", c.stop);
    if (c.read) fields("read", c.read);
    else fields.plain("read", "refused");
}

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
                      SizeCase{"OverBeforeTheStop", "abcde\x1A", 4, 0x1A, nullptr},
                      // A NUL is a stop byte like any other.
                      SizeCase{"StopByteZero", std::string("ab\0cd", 5), 4, 0, "ab"},
                      // Past the first read, where part of the file is already kept.
                      SizeCase{"ExactlyTheBoundOverSeveralReads", std::string(100000, 'a'), 100000, -1,
                               kHundredThousand.c_str()},
                      SizeCase{"OneByteOverAfterSeveralReads", std::string(100001, 'a'), 100000, -1, nullptr},
                      SizeCase{"StopExactlyAtTheBoundAfterSeveralReads", std::string(100000, 'a') + "\x1A" + "tail",
                               100000, 0x1A, kHundredThousand.c_str()},
                      SizeCase{"StopOneByteOverAfterSeveralReads", std::string(100001, 'a') + "\x1A", 100000, 0x1A,
                               nullptr}),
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

// Every failure names the file first and then the reason, and reason() is the reason alone.
TEST_F(BoundedRead, MessagesNameTheFileThenTheReason) {
    fs::create_directory(dir_ / "folder");
    const std::string big = write("big", "abcde");
    const struct {
        std::string path;
        std::size_t bound;
        std::string reason;
    } cases[] = {
        {(dir_ / "missing").string(), 1 << 20, "cannot be opened (No such file or directory)"},
        {(dir_ / "folder").string(), 1 << 20, "is not a regular file"},
        {big, 4, "is larger than 4 bytes"},
        {big, 2, "is larger than 2 bytes"},
    };
    for (const auto& c : cases) {
        try {
            read_bounded_file(c.path, c.bound);
            ADD_FAILURE() << c.path << " was read";
        } catch (const FileReadError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.path;
            EXPECT_EQ(std::string(e.what()), c.path + ": " + c.reason);
        }
    }
}

// Its open descriptor is closed again, whether the read succeeds or is refused, and whatever
// number it had (with standard input closed, the file gets descriptor 0).
TEST_F(BoundedRead, LeavesNoFileOpen) {
    auto open_files = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const std::string small = write("small", "abc");
    const int saved_input = ::dup(0);
    ASSERT_GE(saved_input, 0);
    for (const bool without_input : {false, true}) {
        if (without_input) ::close(0);
        const auto before = open_files();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(read_bounded_file(small, 16), "abc");
            EXPECT_THROW(read_bounded_file(small, 2), FileReadError);
            EXPECT_THROW(read_bounded_file(dir_.string(), 16), FileReadError);
        }
        EXPECT_EQ(open_files(), before) << (without_input ? "standard input closed" : "");
    }
    ::dup2(saved_input, 0);
    ::close(saved_input);
}

// A file that opens but cannot be read (memory at address 0 of this process) is a failed read
// with the system's reason, not an empty file and not a wait.
TEST_F(BoundedRead, FailedReadGivesTheSystemsReason) {
    const int probe = ::open("/proc/self/mem", O_RDONLY);
    if (probe < 0) GTEST_SKIP() << "no /proc/self/mem to read";
    ::close(probe);
    try {
        read_bounded_file("/proc/self/mem", 1 << 20);
        ADD_FAILURE() << "/proc/self/mem was read";
    } catch (const FileReadError& e) {
        EXPECT_EQ(e.kind(), FileReadError::Kind::Read);
        EXPECT_EQ(e.reason(), "cannot be read (Input/output error)");
        EXPECT_EQ(std::string(e.what()), "/proc/self/mem: cannot be read (Input/output error)");
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Address space of this process now, bytes.
std::size_t address_space() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) << 10;
    return 0;
}

// A file that claims more than memory can hold (sparse, on tmpfs) with no bound to stop it:
// the first allocation fails, and that is a failed read like any other. A cap on this
// process's address space keeps a reader that tried to read it all from taking the machine.
TEST(BoundedReadMemory, RunningOutOfMemoryIsAFailedRead) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer aborts on allocations this large";
    const fs::path path = "/dev/shm/tolvik_file_read_" + std::to_string(::getpid());
    // As large as a file can claim to be, and no more than a string may hold.
    const std::uintmax_t claimed =
        std::min<std::uintmax_t>(std::string().max_size(), std::numeric_limits<std::int64_t>::max());
    {
        {
            std::ofstream create(path);
        }
        std::error_code error;
        fs::resize_file(path, claimed, error);
        if (error) {
            fs::remove(path);
            GTEST_SKIP() << "no tmpfs here for a sparse file of " << claimed << " bytes: " << error.message();
        }
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
        rlimit capped = saved;
        capped.rlim_cur = std::min<rlim_t>(saved.rlim_cur, address_space() + (std::size_t{1} << 30));
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
        try {
            read_bounded_file(path.string(), std::numeric_limits<std::size_t>::max());
            ADD_FAILURE() << "a file of " << claimed << " bytes was read";
        } catch (const FileReadError& e) {
            EXPECT_EQ(e.kind(), FileReadError::Kind::Memory) << claimed;
            EXPECT_EQ(e.reason(), "is too large for the memory left") << claimed;
            EXPECT_EQ(std::string(e.what()), path.string() + ": is too large for the memory left");
        }
        ::setrlimit(RLIMIT_AS, &saved);
        fs::remove(path);
    }
}

TEST(DescribeSize, NamesTheBoundAsTheMessagesDo) {
    EXPECT_EQ(describe_size(64u << 20), "64 MiB");
    EXPECT_EQ(describe_size(3u << 19), "1536 KiB");
    EXPECT_EQ(describe_size(512u << 10), "512 KiB");
    EXPECT_EQ(describe_size(100), "100 bytes");
}

// The largest unit that divides the size exactly, at the edges of each unit.
TEST(DescribeSize, TakesTheLargestUnitThatDividesExactly) {
    const struct {
        std::size_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {512, "512 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {1025, "1025 bytes"},
        {1536, "1536 bytes"},
        {3 << 10, "3 KiB"},
        {(1 << 20) - 1024, "1023 KiB"},
        {1 << 20, "1 MiB"},
        {(1 << 20) + 1, "1048577 bytes"},
        {(1 << 20) + 1024, "1025 KiB"},
        {3 << 20, "3 MiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
