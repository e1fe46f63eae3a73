// Child programs and stop signals on Linux: fork and execve (posix_spawn cannot ask for the
// parent-death signal), a non-blocking pipe watched with poll, sigaction.
#include "process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "message_box.h"

extern char** environ;

namespace {

// The program file for argv[0] as execvp would pick it; empty when there is none.
std::string find_program(const std::string& name) {
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // An empty entry means the current directory, and <= lets an empty last one count: "/bin:"
    // tries "/bin", then ".".
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (runnable(dir + "/" + name)) return dir + "/" + name;
        start = end + 1;
    }
    return {};
}

// One number for both endings, as shells give it: the exit code, or 128 plus the signal, so
// SIGKILL (9) gives 137.
int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 127;
}

// The -1 makes a second close do nothing, where the old number might by then belong to another
// file.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// Returns once execve has succeeded or failed, which the report pipe tells. Its write end closes
// on exec, so end of file means the program has taken over, while an errno value arriving means it
// could not start. The program gets its own process group, so a Ctrl-C at the terminal does not
// reach it directly.
ChildProgram::ChildProgram(const std::vector<std::string>& argv, bool with_input) {
    const std::string file = argv.empty() ? std::string() : find_program(argv[0]);
    if (file.empty())
        throw SpawnError((argv.empty() ? std::string("a program") : argv[0]) + " was not found on PATH", true);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Everything the child needs is made here: between fork and exec only async-signal-safe calls.
    int input[2] = {-1, -1}, report[2] = {-1, -1};
    if (with_input && ::pipe2(input, O_CLOEXEC) != 0)
        throw SpawnError(std::string("cannot make a pipe for ") + argv[0] + ": " + std::strerror(errno), false);
    const int null_in = with_input ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int stdin_fd = with_input ? input[0] : null_in;
    const auto close_all = [&] {
        for (int fd : {input[0], input[1], report[0], report[1], null_in, null_out})
            if (fd >= 0) ::close(fd);
    };
    if (stdin_fd < 0 || null_out < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        // Saved first, as the closing may change errno.
        const int error = errno;
        close_all();
        throw SpawnError(std::string("cannot start ") + argv[0] + ": " + std::strerror(error), false);
    }

    const pid_t parent = ::getpid();
    sigset_t all, old;
    sigfillset(&all);
    // No handler of ours may run in the child before exec.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // we died before the request was made
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        // Ignored signals stay ignored across execve, so what StopSignals ignores would otherwise
        // be ignored in the program too.
        for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &fallback, nullptr);
        ::dup2(stdin_fd, STDIN_FILENO);
        ::dup2(null_out, STDOUT_FILENO);
        // The blocked mask also survives execve. It is lifted only now that the handlers are back
        // to their defaults.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(file.c_str(), args.data(), environ);
        // Reached only when execve failed.
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
        close_all();
        throw SpawnError(std::string("cannot start ") + argv[0] + ": " + std::strerror(fork_error), false);
    }
    ::setpgid(pid, pid);  // also here, so that it holds before either side goes on
    pid_ = pid;
    // While the parent holds this end open, the read below would never see end of file.
    close_fd(report[1]);
    int exec_error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    if (n == sizeof exec_error) {
        // Reaps the child here, since the destructor does not run for a constructor that throws.
        wait();
        close_all();
        throw SpawnError(std::string("cannot start ") + argv[0] + ": " + std::strerror(exec_error), false);
    }
    if (with_input) {
        input_ = input[1];
        // The object owns this end now; -1 keeps close_all from closing it.
        input[1] = -1;
        // Writes must never block: a program that stops reading would take our signals with it.
        ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
    }
    close_all();
}

// End of input is followed at once by SIGKILL, so a program that should finish its work needs
// wait() before this.
ChildProgram::~ChildProgram() {
    close_input();
    if (running()) kill();
}

// Writes in whatever pieces the pipe takes. Only when the pipe is full is give_up asked, with the
// bytes written so far, and then poll waits for room for at most 50 ms before the next try.
ChildProgram::Written ChildProgram::write_input(const void* data, std::size_t size,
                                                const std::function<bool(std::size_t)>& give_up) {
    const char* const begin = static_cast<const char*>(data);
    const char* at = begin;
    while (size > 0) {
        if (input_ < 0) return Written::ReaderGone;
        const ssize_t n = ::write(input_, at, size);
        if (n > 0) {
            at += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EPIPE ends up here once the reader has closed its end. That takes SIGPIPE being ignored,
        // as StopSignals does; by default the signal would end this process.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Written::ReaderGone;
        if (give_up && give_up(static_cast<std::size_t>(at - begin))) return Written::GaveUp;
        pollfd ready{input_, POLLOUT, 0};
        ::poll(&ready, 1, 50);
    }
    return Written::All;
}

void ChildProgram::close_input() { close_fd(input_); }

// Without give_up this blocks until the program ends; with it, the child is polled every 10 ms and
// killed when give_up returns true, giving nullopt. With no child left the answer is 127. The
// input stays open here, so a program that reads to its end needs close_input() first.
std::optional<int> ChildProgram::wait(const std::function<bool()>& give_up) {
    if (pid_ <= 0) return 127;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, give_up ? WNOHANG : 0);
        if (done == pid_) break;
        if (done < 0 && errno != EINTR) {
            pid_ = -1;
            return 127;
        }
        if (done == 0) {
            if (give_up()) {
                kill();
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    pid_ = -1;
    return status_of(status);
}

// Waits after the signal so that no zombie stays, and forgets the pid, which the system may give
// to another process once the child is reaped.
void ChildProgram::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// ---------------------------------------------------------------------------------------------

namespace {

std::atomic<unsigned> g_stop_count{0};
std::atomic<int> g_last_stop{0};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free counters");

extern "C" void on_stop(int signal) {
    // Stored before the count rises, so whoever sees the new count also finds its signal in
    // last().
    g_last_stop.store(signal);
    g_stop_count.fetch_add(1);
}

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};
// Filled with kCaught first, then kIgnored; the destructor has to walk them in the same order.
// There is one such store for the process, so a second StopSignals alive at once would overwrite
// it.
struct sigaction g_previous[std::size(kCaught) + std::size(kIgnored)];

}  // namespace

StopSignals::StopSignals() {
    // Cleared before the handlers go in, so a signal arriving during the setup is not lost.
    g_stop_count.store(0);
    g_last_stop.store(0);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    std::size_t i = 0;
    action.sa_handler = on_stop;
    for (int s : kCaught) ::sigaction(s, &action, &g_previous[i++]);
    // With these ignored, a write fails with EPIPE or EFBIG instead of ending the program.
    action.sa_handler = SIG_IGN;
    for (int s : kIgnored) ::sigaction(s, &action, &g_previous[i++]);
}

StopSignals::~StopSignals() {
    std::size_t i = 0;
    for (int s : kCaught) ::sigaction(s, &g_previous[i++], nullptr);
    for (int s : kIgnored) ::sigaction(s, &g_previous[i++], nullptr);
}

unsigned StopSignals::count() const { return g_stop_count.load(); }
int StopSignals::last() const { return g_last_stop.load(); }

namespace {

std::atomic<bool> g_show_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void on_show_stop(int) {
    g_show_stop.store(true);
    cancel_error_boxes();
}

}  // namespace

// Unlike StopSignals, this sets no SA_RESTART, so a signal can break off a blocking call with
// EINTR, and it does not keep the earlier actions.
void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_show_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_signal_received() { return g_show_stop.load(); }

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

// Fills closed standard streams with /dev/null, so that a file opened later does not get number 1
// or 2 and receive the program's messages. It has to run before other files are opened.
void open_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one, the streams below it being open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}
