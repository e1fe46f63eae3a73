// The output folder on POSIX systems: a directory descriptor and the *at() calls, so that a
// folder renamed or swapped while we work cannot send our files elsewhere.
#include "output_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string reason(int error) { return std::strerror(error); }

// Unique within the process and with the process id across processes; hidden from "*.png".
std::string temporary_name() {
    static std::atomic<unsigned> counter{0};
    return ".tolvik_demo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
}

void write_all(int fd, const void* data, std::size_t size, const std::string& path) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw OutputError("cannot write " + path + ": " + reason(n < 0 ? errno : ENOSPC));
        at += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A temporary file in the folder, removed unless kept.
class TemporaryFile {
public:
    // When it cannot be made, fd() is negative and error() says why.
    explicit TemporaryFile(int folder) : folder_(folder) {
        // O_EXCL never opens what is already there, a link included; a name that is taken is skipped.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            name_ = temporary_name();
            fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            error_ = fd_ < 0 ? errno : 0;
            if (error_ != EEXIST) break;
        }
        kept_ = fd_ < 0;  // nothing of ours to remove
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlinkat(folder_, name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    // Closes it (where a full disk may show at last) and renames it over `name`, link or not.
    void keep_as(const std::string& name, const std::string& shown_path) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw OutputError("cannot write " + shown_path + ": " + reason(errno));
        if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0)
            throw OutputError("cannot write " + shown_path + ": " + reason(errno));
        kept_ = true;
    }

private:
    int folder_;
    int fd_ = -1;
    int error_ = 0;
    std::string name_;
    bool kept_ = false;
};

void check_plain_name(const std::string& name, const std::string& shown_path) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw OutputError("cannot write " + shown_path + ": not a plain file name");
}

}  // namespace

OutputFolder::OutputFolder(const std::string& path) : path_(path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        throw OutputError("cannot create " + path + ": " + (ec ? ec.message() : reason(error)));
    }
}

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::string OutputFolder::path_of(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

void OutputFolder::check_writable() const {
    const TemporaryFile probe(fd_);
    if (probe.fd() < 0) throw OutputError("cannot write in " + path_ + ": " + reason(probe.error()));
}

void OutputFolder::check_name(const std::string& name) const {
    check_plain_name(name, path_of(name));
    const long longest = ::fpathconf(fd_, _PC_NAME_MAX);
    if (longest > 0 && name.size() > static_cast<std::size_t>(longest))
        throw OutputError("cannot write " + path_of(name) + ": " + reason(ENAMETOOLONG) + " (" +
                          std::to_string(name.size()) + " bytes, at most " + std::to_string(longest) + ")");
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        throw OutputError("cannot write " + path_of(name) + ": " + reason(EISDIR));
}

void OutputFolder::write(const std::string& name, const std::function<void(const ByteSink&)>& fill) const {
    const std::string shown = path_of(name);
    check_plain_name(name, shown);
    TemporaryFile file(fd_);
    if (file.fd() < 0) throw OutputError("cannot write " + shown + ": " + reason(file.error()));
    // The temporary file is gone when the error reaches the caller, and the message says so.
    constexpr const char* kNothingKept = " (nothing of it was kept)";
    try {
        fill([&](const void* data, std::size_t size) { write_all(file.fd(), data, size, shown); });
        file.keep_as(name, shown);
    } catch (const OutputError& e) {
        throw OutputError(e.what() + std::string(kNothingKept));
    } catch (const std::exception& e) {
        throw OutputError("cannot write " + shown + ": " + e.what() + kNothingKept);
    }
}

std::string temporary_folder() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        const char* named = std::getenv("TMPDIR");
        throw OutputError("no folder for temporary files" + (named ? " (TMPDIR is " + std::string(named) + ")" : "") +
                          ": " + ec.message());
    }
    return folder.string();
}

std::string make_private_folder(const std::string& stem) {
    const std::string folder = temporary_folder();
    std::string pattern = (std::filesystem::path(folder) / (stem + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw OutputError("cannot create a temporary folder in " + folder + ": " + reason(errno));
    return pattern;
}

std::FILE* open_scratch_file(const std::string& stem) {
    const std::string folder = temporary_folder();
    std::string pattern = (std::filesystem::path(folder) / (stem + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw OutputError("cannot create a temporary file in " + folder + ": " + reason(errno));
    // Nameless from the start: nothing is left behind, however the program ends.
    ::unlink(pattern.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw OutputError("cannot create a temporary file in " + folder + ": " + reason(error));
    }
    return file;
}

void OutputFolder::move_in(const std::string& from_path, const std::string& name) const {
    const std::string shown = path_of(name);
    check_plain_name(name, shown);
    if (::renameat(AT_FDCWD, from_path.c_str(), fd_, name.c_str()) == 0) return;
    if (errno != EXDEV) throw OutputError("cannot write " + shown + ": " + reason(errno));
    const int in = ::open(from_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw OutputError("cannot read " + from_path + ": " + reason(errno));
    try {
        write(name, [&](const ByteSink& out) {
            std::vector<char> buffer(1 << 16);
            for (;;) {
                const ssize_t n = ::read(in, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw OutputError("cannot write " + shown + ": reading " + from_path + ": " + reason(errno));
                if (n == 0) break;
                out(buffer.data(), static_cast<std::size_t>(n));
            }
        });
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
    ::unlink(from_path.c_str());
}
