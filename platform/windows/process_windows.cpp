// Child programs and stop requests on Windows: CreateProcessW with a command line quoted the
// way the C runtime splits it again, a job object that ends the child with us, a pipe in
// non-waiting mode, and console control events in place of signals.
#include "process.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <algorithm>

#include <io.h>
#include <windows.h>

#include "message_box.h"
#include "windows_text.h"

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds
// a space, tab or quote (or is empty); backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') ++i, ++backslashes;
        if (i == arg.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(arg[i]);
    }
    out.push_back(L'"');
    return out;
}

// The program file for argv[0]: a path as given, else the first NAME or NAME.exe on PATH.
std::wstring find_program(const std::string& name) {
    const std::wstring wide = utf8_to_wide(name);
    wchar_t found[MAX_PATH];
    const DWORD n = SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr);
    if (n == 0 || n >= MAX_PATH) return {};
    const DWORD attributes = GetFileAttributesW(found);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return found;
}

HANDLE inheritable(HANDLE h) {
    HANDLE copy = nullptr;
    if (h == nullptr || h == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

void close_handle(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
}

struct Child {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE input = nullptr;
};

Child* child_of(void* handles) { return static_cast<Child*>(handles); }

}  // namespace

ChildProgram::ChildProgram(const std::vector<std::string>& argv, bool with_input) {
    const std::wstring file = argv.empty() ? std::wstring() : find_program(argv[0]);
    if (file.empty())
        throw SpawnError((argv.empty() ? std::string("a program") : argv[0]) + " was not found on PATH", true);
    std::wstring command_line;
    for (const std::string& a : argv) command_line += (command_line.empty() ? L"" : L" ") + quoted(utf8_to_wide(a));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (with_input && !CreatePipe(&read_end, &write_end, &inherit, 1 << 20))
        throw SpawnError("cannot make a pipe for " + argv[0] + ": " + windows_error_text(GetLastError()), false);
    if (write_end) SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE null_in = with_input ? nullptr
                                : CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE null_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE error_out = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    auto close_all = [&] {
        for (HANDLE* h : {&read_end, &write_end, &null_in, &null_out, &error_out}) close_handle(*h);
    };

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = with_input ? read_end : null_in;
    startup.hStdOutput = null_out;
    startup.hStdError = error_out ? error_out : null_out;
    // Its own process group: the console's Ctrl+C reaches only us. Suspended until it is in the job.
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(file.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED, nullptr, nullptr, &startup, &info)) {
        const DWORD error = GetLastError();
        close_all();
        throw SpawnError("cannot start " + argv[0] + ": " + windows_error_text(error), false);
    }
    auto* child = new Child;
    child->process = info.hProcess;
    // Ended with the job, which ends when our last handle to it closes: when we die, however.
    child->job = CreateJobObjectW(nullptr, nullptr);
    if (child->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(child->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(child->job, info.hProcess);
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    if (with_input) {
        child->input = write_end;
        write_end = nullptr;
        // Writes never wait: a program that stops reading must not take our stop requests with it.
        DWORD mode = PIPE_NOWAIT;
        SetNamedPipeHandleState(child->input, &mode, nullptr, nullptr);
    }
    close_all();
    handles_ = child;
    pid_ = static_cast<int>(info.dwProcessId);
    input_ = with_input ? 1 : -1;
}

ChildProgram::~ChildProgram() {
    close_input();
    if (running()) kill();
    delete child_of(handles_);
}

ChildProgram::Written ChildProgram::write_input(const void* data, std::size_t size,
                                                const std::function<bool(std::size_t)>& give_up) {
    const char* const begin = static_cast<const char*>(data);
    const char* at = begin;
    while (size > 0) {
        Child* child = child_of(handles_);
        if (input_ < 0 || !child || !child->input) return Written::ReaderGone;
        DWORD n = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 16));
        if (!WriteFile(child->input, at, part, &n, nullptr)) return Written::ReaderGone;
        if (n > 0) {
            at += n;
            size -= n;
            continue;
        }
        if (give_up && give_up(static_cast<std::size_t>(at - begin))) return Written::GaveUp;
        Sleep(10);
    }
    return Written::All;
}

void ChildProgram::close_input() {
    if (Child* child = child_of(handles_)) close_handle(child->input);
    input_ = -1;
}

std::optional<int> ChildProgram::wait(const std::function<bool()>& give_up) {
    Child* child = child_of(handles_);
    if (!child || !child->process) return 127;
    for (;;) {
        const DWORD r = WaitForSingleObject(child->process, give_up ? 10 : INFINITE);
        if (r == WAIT_OBJECT_0) break;
        if (r != WAIT_TIMEOUT) {
            close_handle(child->process);
            pid_ = -1;
            return 127;
        }
        if (give_up()) {
            kill();
            return std::nullopt;
        }
    }
    DWORD code = 127;
    GetExitCodeProcess(child->process, &code);
    close_handle(child->process);
    close_handle(child->job);
    pid_ = -1;
    return static_cast<int>(code);
}

void ChildProgram::kill() {
    Child* child = child_of(handles_);
    if (!child || !child->process) return;
    TerminateProcess(child->process, 128 + 9);
    WaitForSingleObject(child->process, INFINITE);
    close_handle(child->process);
    close_handle(child->job);
    pid_ = -1;
}

// ---------------------------------------------------------------------------------------------

namespace {

std::atomic<unsigned> g_stop_count{0};
std::atomic<int> g_last_stop{0};
std::atomic<bool> g_show_stop{false};

int signal_of(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM; }

// Closing the console, logging off and shutting down end the process once a handler returns,
// so those wait a moment for the loop to finish in order. Handlers run on a thread of their own.
void let_the_loop_finish(DWORD event) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
}

BOOL WINAPI on_capture_stop(DWORD event) {
    g_last_stop.store(signal_of(event));
    g_stop_count.fetch_add(1);
    let_the_loop_finish(event);
    return TRUE;
}

BOOL WINAPI on_show_stop(DWORD event) {
    g_show_stop.store(true);
    cancel_error_boxes();
    let_the_loop_finish(event);
    return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
    g_stop_count.store(0);
    g_last_stop.store(0);
    SetConsoleCtrlHandler(on_capture_stop, TRUE);
}

StopSignals::~StopSignals() { SetConsoleCtrlHandler(on_capture_stop, FALSE); }

unsigned StopSignals::count() const { return g_stop_count.load(); }
int StopSignals::last() const { return g_last_stop.load(); }

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "signal " + std::to_string(signal);
    }
}

void install_stop_signals() { SetConsoleCtrlHandler(on_show_stop, TRUE); }

bool stop_signal_received() { return g_show_stop.load(); }

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

void open_standard_streams() {
    // A stream without a handle (no console, or a closed handle) would let a file opened later
    // take its number; on the null device its writes go nowhere, and children inherit that too.
    struct Stream {
        FILE* file;
        DWORD id;
        const char* mode;
    };
    for (const Stream& s : {Stream{stdin, STD_INPUT_HANDLE, "r"}, Stream{stdout, STD_OUTPUT_HANDLE, "w"},
                            Stream{stderr, STD_ERROR_HANDLE, "w"}}) {
        const HANDLE h = GetStdHandle(s.id);
        if (h != nullptr && h != INVALID_HANDLE_VALUE && _fileno(s.file) >= 0) continue;
        if (!std::freopen("NUL", s.mode, s.file)) continue;
        SetStdHandle(s.id, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(s.file))));
    }
}
