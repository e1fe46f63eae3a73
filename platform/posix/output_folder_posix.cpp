// The output folder on POSIX systems: a directory descriptor and the *at() calls, so that a
// folder renamed or swapped while we work cannot send our files elsewhere.
#include "output_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The entries of the folder open as fd, "." and ".." left out.
std::vector<std::string> entries_of(int fd) {
    std::vector<std::string> names;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return names;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return names;
    }
    ::rewinddir(dir);  // the duplicate shares its position with fd
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Empties the folder open as fd, going into folders but never through a link. False when
// something stayed.
bool remove_contents(int fd) {
    bool all = true;
    for (const std::string& name : entries_of(fd)) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) {
                all = false;
                continue;
            }
            all = remove_contents(inner) && all;
            ::close(inner);
            all = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && all;
        } else {
            all = ::unlinkat(fd, name.c_str(), 0) == 0 && all;
        }
    }
    return all;
}

// The file in a private folder whose lock says a run is using it.
constexpr const char* kLockName = "lock";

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

void OutputFolder::lock() {
    // A lock on the folder itself leaves no file behind in it, even when we are killed.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    throw OutputError(path_ + " is in use by another capture writing into it");
}

std::vector<std::string> OutputFolder::names() const { return entries_of(fd_); }

void OutputFolder::remove(const std::string& name) const {
    const std::string shown = path_of(name);
    check_plain_name(name, shown);
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT)
        throw OutputError("cannot remove " + shown + ": " + reason(errno));
}

PrivateFolder::PrivateFolder(const std::string& stem) {
    const std::string folder = temporary_folder();
    std::string pattern = (std::filesystem::path(folder) / (stem + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw OutputError("cannot create a temporary folder in " + folder + ": " + reason(errno));
    path_ = pattern;
    const int dir = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The lock is taken under another name and then renamed into place, so that a lock file
    // that can be locked always means its run has ended, never that it has not begun.
    const char* const kTaking = "lock.new";
    lock_ = dir < 0 ? -1 : ::openat(dir, kTaking, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int error = errno;
    const bool held = lock_ >= 0 && (::flock(lock_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                      ::renameat(dir, kTaking, dir, kLockName) == 0;
    if (dir >= 0) ::close(dir);
    if (!held) {
        const int why = lock_ < 0 ? error : errno;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (lock_ >= 0) ::close(lock_);
        throw OutputError("cannot create a temporary folder in " + folder + ": " + reason(why));
    }
}

PrivateFolder::~PrivateFolder() {
    // Emptied while still held, so that no sweep by another run takes it for a leftover meanwhile.
    const int dir = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        remove_contents(dir);
        ::close(dir);
    }
    ::rmdir(path_.c_str());
    if (lock_ >= 0) ::close(lock_);
}

std::vector<std::string> remove_leftover_folders(const std::string& stem) {
    std::vector<std::string> removed;
    std::string base;
    try {
        base = temporary_folder();
    } catch (const OutputError&) {
        return removed;
    }
    const int temp = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp < 0) return removed;
    const uid_t me = ::geteuid();
    for (const std::string& name : entries_of(temp)) {
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        // What the name is now, through a descriptor, decides; a link is never opened.
        const int folder = ::openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat st {};
        const int lock = ::fstat(folder, &st) == 0 && st.st_uid == me
                             ? ::openat(folder, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                             : -1;
        struct stat lock_st {};
        if (lock >= 0 && ::fstat(lock, &lock_st) == 0 && S_ISREG(lock_st.st_mode) && lock_st.st_uid == me &&
            ::flock(lock, LOCK_EX | LOCK_NB) == 0 && remove_contents(folder) &&
            ::unlinkat(temp, name.c_str(), AT_REMOVEDIR) == 0)
            removed.push_back((std::filesystem::path(base) / name).string());
        if (lock >= 0) ::close(lock);
        ::close(folder);
    }
    ::close(temp);
    return removed;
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
