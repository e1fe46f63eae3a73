// What the reliability tests share: scratch folders, files of awkward kinds, and the built
// program run as a child with its own environment and a hang guard.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace reliability {

namespace fs = std::filesystem;

inline const std::string kProgram = std::string(TOLVIK_BIN_DIR) + "/tolvik_demo";
inline const std::string kComposedModule = std::string(TOLVIK_BIN_DIR) + "/Aryx.s3m";

// A folder named after the running test, emptied first and removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process too: two checkouts, or two test programs, may run the same test at once.
        std::string name = std::string("reliability_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(::getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = fs::temp_directory_path() / name;
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
private:
    fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seeded noise, the same on every run.
inline std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// What can stand where a data file should be.
enum class FileKind { Directory, Fifo, Device, Unreadable };

inline const char* name_of(FileKind kind) {
    switch (kind) {
        case FileKind::Directory: return "Directory";
        case FileKind::Fifo: return "Fifo";
        case FileKind::Device: return "Device";
        case FileKind::Unreadable: return "Unreadable";
    }
    return "?";
}

// Root reads through chmod 000, so that case proves nothing there.
inline bool unreadable_files_possible() { return geteuid() != 0; }

// A FIFO nobody writes to blocks whoever opens it; the device never ends.
inline void make_file_of_kind(const fs::path& path, FileKind kind) {
    switch (kind) {
        case FileKind::Directory: fs::create_directory(path); break;
        case FileKind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno); break;
        case FileKind::Device: fs::create_symlink("/dev/zero", path); break;
        case FileKind::Unreadable:
            write_file(path, "0 1 0\n");
            fs::permissions(path, fs::perms::none);
            break;
    }
}

struct RunResult {
    int exit_code = -1;                     // -1 unless it exited
    int signal = 0;                         // the signal that ended it, if one did
    bool hung = false;                      // killed by the hang guard
    long peak_rss_mb = 0;                   // the child's largest resident set
    std::string out, err;
};

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// A child that reads without end must fail its test, not take the machine with it. The cap is
// several times what any run here needs.
inline constexpr long kChildMemoryCapMb = 3072;

// Environment overrides; an empty value removes the variable.
using Environment = std::map<std::string, std::string>;

class Child {
public:
    // stdout and stderr go to files in `dir`; stdin is /dev/null. The descriptors in `closed`
    // (of 0, 1, 2) are closed instead, as `2>&-` leaves them.
    Child(const std::vector<std::string>& args, const Environment& env, const fs::path& dir,
          long memory_cap_mb = kChildMemoryCapMb, const std::vector<int>& closed = {})
        : out_path_(dir / "child_out.txt"), err_path_(dir / "child_err.txt") {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
        }
        Environment all = env;
        if (kSanitized) {
            // The sanitizer reserves far more address space than it uses, so it enforces the cap itself.
            const char* asan = std::getenv("ASAN_OPTIONS");
            all["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                  "hard_rss_limit_mb=" + std::to_string(memory_cap_mb);
            env_text.erase(std::remove_if(env_text.begin(), env_text.end(),
                                          [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; }),
                           env_text.end());
        }
        for (const auto& [name, value] : all)
            if (!value.empty()) env_text.push_back(name + "=" + value);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
        spawned_ = posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (spawned_ && !kSanitized) {
            const rlimit cap{static_cast<rlim_t>(memory_cap_mb) << 20, static_cast<rlim_t>(memory_cap_mb) << 20};
            ::prlimit(pid_, RLIMIT_AS, &cap, nullptr);
        }
    }
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            reap(0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool spawned() const { return spawned_; }
    pid_t pid() const { return pid_; }
    bool running() const { return spawned_ && !reaped_; }

    // Polls until `ready` holds or the child ends; false when it ended or never got there.
    bool wait_until(const std::function<bool()>& ready, std::chrono::seconds guard = std::chrono::seconds(120)) {
        const auto give_up = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < give_up) {
            if (!running() || poll_exit()) return false;
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits for the end. The guard only keeps a hung child from hanging the suite: it is far
    // beyond any run these tests make, even under the sanitizers.
    RunResult finish(std::chrono::seconds guard = std::chrono::seconds(300)) {
        RunResult r;
        if (!spawned_) return r;
        const auto give_up = std::chrono::steady_clock::now() + guard;
        while (!poll_exit()) {
            if (std::chrono::steady_clock::now() >= give_up) {
                ::kill(pid_, SIGKILL);
                reap(0);
                r.hung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!r.hung) {
            if (WIFEXITED(status_)) r.exit_code = WEXITSTATUS(status_);
            if (WIFSIGNALED(status_)) r.signal = WTERMSIG(status_);
        }
        r.peak_rss_mb = usage_.ru_maxrss / 1024;
        r.out = read_file(out_path_);
        r.err = read_file(err_path_);
        return r;
    }

private:
    bool poll_exit() { return reaped_ || reap(WNOHANG); }
    bool reap(int options) {
        int status = 0;
        if (::wait4(pid_, &status, options, &usage_) == pid_) {
            reaped_ = true;
            status_ = status;
        }
        return reaped_;
    }

    fs::path out_path_, err_path_;
    pid_t pid_ = -1;
    bool spawned_ = false, reaped_ = false;
    int status_ = 0;
    rusage usage_{};
};

inline RunResult run_program(const std::vector<std::string>& args, const fs::path& dir, const Environment& env = {}) {
    Child child(args, env, dir);
    EXPECT_TRUE(child.spawned()) << kProgram;
    return child.finish();
}

inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

inline std::string describe(const RunResult& r) {
    return "exit " + std::to_string(r.exit_code) + (r.signal ? ", signal " + std::to_string(r.signal) : "") +
           (r.hung ? ", hung" : "") + ", peak " + std::to_string(r.peak_rss_mb) + " MB\nstderr:\n" + r.err;
}

}  // namespace reliability
