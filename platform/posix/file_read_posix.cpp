#include "file_read.h"

#include "file_read_gather.h"

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
private:
    int fd_;
};

std::string system_reason(const char* what, int err) { return std::string(what) + " (" + std::strerror(err) + ")"; }

// Where first touching memory is slow (under some hypervisors 4 MiB of it takes 15 ms, a whole
// frame), huge pages cut the cost of a large buffer to a fraction. Only advice: nothing changes
// where the system has none to give.
void advise_huge_pages(std::string& buffer) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = 2u << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1), last = (begin + buffer.capacity()) & ~(kHuge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
#endif
}

}  // namespace

std::string read_bounded_file(const std::string& path, std::size_t bound, int stop) {
    using Kind = FileReadError::Kind;
    // Non-blocking, so that a FIFO without a writer opens at once and is refused below.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) throw FileReadError(Kind::Open, path, system_reason("cannot be opened", errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw FileReadError(Kind::Read, path, system_reason("cannot be read", errno));
    if (!S_ISREG(st.st_mode)) throw FileReadError(Kind::NotRegular, path, "is not a regular file");
    const std::size_t claimed = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return gather_bounded(
        path, bound, stop, claimed,
        [&](char* chunk, std::size_t size) -> std::size_t {
            for (;;) {
                const ssize_t n = ::read(fd.get(), chunk, size);
                if (n >= 0) return static_cast<std::size_t>(n);
                if (errno != EINTR) throw FileReadError(Kind::Read, path, system_reason("cannot be read", errno));
            }
        },
        advise_huge_pages);
}
