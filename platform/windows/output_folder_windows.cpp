// The output folder on Windows: wide-character paths, files made with CREATE_NEW (never
// opening what is already there) and moved over the old name in one step.
#include "output_folder.h"

#include <atomic>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <aclapi.h>

#include "windows_text.h"

namespace {

std::string reason(DWORD error) { return windows_error_text(error); }

std::wstring wide(const std::string& path) { return utf8_to_wide(path); }

// Unique within the process and with the process id across processes.
std::string temporary_name() {
    // The counter is atomic, so two threads making names at once get different ones. Process 1234
    // makes .tolvik_demo-1234-0.part first, then .tolvik_demo-1234-1.part.
    static std::atomic<unsigned> counter{0};
    return ".tolvik_demo-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".part";
}

// A new file beside its final place, so that moving it there is a rename within one folder. Check
// ok() before writing and call keep_as last; an object destroyed without a successful keep_as
// deletes its file, which is how an exception during writing leaves nothing behind.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder) {
        // Only a name already taken is worth another try, up to 100 in all. Success (error 0) and
        // other failures, such as a missing folder or denied access, leave the loop at once.
        for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
            path_ = folder + "/" + temporary_name();
            file_ = CreateFileW(wide(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            error_ = file_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
            if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) break;
        }
        // Without a file of our own there is nothing to delete. Otherwise the destructor would
        // remove whatever already bears the last name tried.
        kept_ = file_ == INVALID_HANDLE_VALUE;
    }
    ~TemporaryFile() {
        // The handle is closed before the deletion: the file was opened with no sharing, so it
        // could not be deleted while still open.
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (!kept_) DeleteFileW(wide(path_).c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
    DWORD error() const { return error_; }
    void write(const void* data, std::size_t size, const std::string& shown_path) {
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            // WriteFile takes a 32-bit count, so a larger size must be cut before the cast or its
            // upper bits would be lost. A buffer of 2.5 GiB goes out as 1, 1 and 0.5 GiB when each
            // call writes all it was given.
            const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            DWORD n = 0;
            if (!WriteFile(file_, at, part, &n, nullptr) || n == 0)
                throw OutputError("cannot write " + shown_path + ": " + reason(GetLastError()));
            // A call may write less than it was asked to; the loop then goes on from the first
            // byte not yet written.
            at += n;
            size -= n;
        }
    }
    void keep_as(const std::string& final_path) {
        // The member is cleared before closing, so that the destructor does not close the same
        // handle again if this throws. Closing must come before the move, because an open handle
        // that shares nothing blocks renaming.
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) throw OutputError("cannot write " + final_path + ": " + reason(GetLastError()));
        if (!MoveFileExW(wide(path_).c_str(), wide(final_path).c_str(), MOVEFILE_REPLACE_EXISTING))
            throw OutputError("cannot write " + final_path + ": " + reason(GetLastError()));
        // Set only once the move has succeeded; after a failed close or move the destructor still
        // deletes the .part file.
        kept_ = true;
    }

private:
    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    DWORD error_ = 0;
    // True when the destructor has no file to delete: none was made, or it now has its final name.
    bool kept_ = false;
};

// Keeps a name inside the output folder. Separators and ".." could lead out of it, and a colon
// could name a drive or an alternate stream, as in "C:x" or "a.txt:b".
void check_plain_name(const std::string& name, const std::string& shown_path) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos)
        throw OutputError("cannot write " + shown_path + ": not a plain file name");
}

}  // namespace

OutputFolder::OutputFolder(const std::string& path) : path_(path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(wide(path)), ec);
    // The attributes decide, not ec: a folder that is already there is fine, and a file of that
    // name is refused. ec only supplies the reason for the message.
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw OutputError("cannot create " + path + ": " + (ec ? ec.message() : std::string("not a folder")));
}

OutputFolder::~OutputFolder() {
    // The handle was opened by lock() with delete-on-close, so closing it also removes the lock
    // file.
    if (claim_) CloseHandle(static_cast<HANDLE>(claim_));
}

std::string OutputFolder::path_of(const std::string& name) const { return path_ + "/" + name; }

void OutputFolder::check_writable() const {
    // Really creating a file tests permissions and a read-only volume alike; the probe's
    // destructor removes it again.
    const TemporaryFile probe(path_);
    if (!probe.ok()) throw OutputError("cannot write in " + path_ + ": " + reason(probe.error()));
}

void OutputFolder::check_name(const std::string& name) const {
    check_plain_name(name, path_of(name));
    // The length is counted in the bytes of the string, not in characters: 86 characters of three
    // UTF-8 bytes each make 258 and are refused.
    if (name.size() > 255) throw OutputError("cannot write " + path_of(name) + ": the name is too long");
    const DWORD attributes = GetFileAttributesW(wide(path_of(name)).c_str());
    // A name that does not exist yet passes, and so does an existing file, since writing replaces
    // it. A folder could not be replaced that way.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw OutputError("cannot write " + path_of(name) + ": it is a folder");
}

// Hands fill a sink that appends to a temporary file, and gives that file its final name only
// after fill returns. Until then an older file of the same name stays untouched, and if anything
// throws the temporary one is deleted.
void OutputFolder::write(const std::string& name, const std::function<void(const ByteSink&)>& fill) const {
    const std::string shown = path_of(name);
    check_plain_name(name, shown);
    TemporaryFile file(path_);
    if (!file.ok()) throw OutputError("cannot write " + shown + ": " + reason(file.error()));
    constexpr const char* kNothingKept = " (nothing of it was kept)";
    try {
        // The sink refers to locals of this call, so fill must not keep it for use after
        // returning.
        fill([&](const void* data, std::size_t size) { file.write(data, size, shown); });
        file.keep_as(shown);
    } catch (const OutputError& e) {
        // Errors from the temporary file already name the path, so only the ending is added. Other
        // exceptions, caught below, get the path put in front as well.
        throw OutputError(e.what() + std::string(kNothingKept));
    } catch (const std::exception& e) {
        throw OutputError("cannot write " + shown + ": " + e.what() + kNothingKept);
    }
}

// Only the new name is checked; from_path may lie in any folder. An existing file of that name is
// replaced.
void OutputFolder::move_in(const std::string& from_path, const std::string& name) const {
    const std::string shown = path_of(name);
    check_plain_name(name, shown);
    // Across volumes too: MoveFileEx copies and deletes then.
    if (!MoveFileExW(wide(from_path).c_str(), wide(shown).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        throw OutputError("cannot write " + shown + ": " + reason(GetLastError()));
}

std::string temporary_folder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    // On success n is the length without the closing zero; when the buffer is too small it is the
    // size needed, hence the upper test. The path ends in a backslash, so callers append a name
    // directly.
    if (n == 0 || n > MAX_PATH) throw OutputError("no folder for temporary files: " + reason(GetLastError()));
    return wide_to_utf8(std::wstring(temp, n));
}

namespace {

// The file in a private folder whose open handle, shared with nobody, says a run is using it.
constexpr const wchar_t* kLockName = L"lock";

// Empties the folder but for `keep`, going into folders but never through a link or junction
// (those are removed themselves). False when something stayed.
bool remove_contents(const std::wstring& folder, const std::wstring& keep = {}) {
    bool all = true;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // Finding no entry at all counts as empty; any other failure means the contents could not be
    // listed.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        // The kept name does not count as something that stayed. It holds for this level only: the
        // recursive call passes none, so a file of that name deeper down is deleted.
        if (name == L"." || name == L".." || name == keep) continue;
        const std::wstring path = folder + L"\\" + name;
        const DWORD a = found.dwFileAttributes;
        // The call stands before "&& all" so that it runs even after an earlier failure; the other
        // way round, one stuck file would stop all further deleting.
        if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) all = remove_contents(path) && all;
        if (a & FILE_ATTRIBUTE_DIRECTORY) all = RemoveDirectoryW(path.c_str()) && all;
        else all = DeleteFileW(path.c_str()) && all;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return all;
}

// Whether the object open as handle is owned by the user this process runs as.
bool owned_by_me(HANDLE handle) {
    // owner will point into descriptor, so the descriptor may be freed only after the comparison
    // below.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool mine = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // This first call has no buffer and only reports the size needed; the second fills the
        // buffer, which also holds the SID that User.Sid points to. If either gives nothing, the
        // answer stays false.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            mine = EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, owner) != FALSE;
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return mine;
}

}  // namespace

void OutputFolder::lock() {
    // Calling it again while the claim is held does nothing; a second open would be refused by our
    // own handle.
    if (claim_) return;
    // Shared with nobody and gone when closed, however the program ends.
    const HANDLE h = CreateFileW(wide(path_of(".tolvik_demo.lock")).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        claim_ = h;
        return;
    }
    // Only a sharing violation shows that somebody else holds the file. After other failures the
    // function returns without a claim.
    if (GetLastError() == ERROR_SHARING_VIOLATION) throw OutputError(path_ + " is in use by another capture writing into it");
}

std::vector<std::string> OutputFolder::names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((wide(path_) + L"\\*").c_str(), &found);
    // A folder that cannot be listed gives an empty list, not an error. Subfolders and hidden
    // files are included, the lock file too while it is held.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(wide_to_utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void OutputFolder::remove(const std::string& name) const {
    const std::string shown = path_of(name);
    check_plain_name(name, shown);
    // A file that is already gone counts as removed.
    if (!DeleteFileW(wide(shown).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        throw OutputError("cannot remove " + shown + ": " + reason(GetLastError()));
}

PrivateFolder::PrivateFolder(const std::string& stem) {
    const std::string base = temporary_folder();
    DWORD error = 0;
    // The number is the tick count's last six digits plus the attempt: process 1234 at 5000123
    // ticks first tries the stem followed by 1234-123. Only a name already taken leads to another
    // attempt.
    for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string path = base + stem + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount64() % 1000000 + attempt);
        if (CreateDirectoryW(wide(path).c_str(), nullptr)) path_ = path;
        else if ((error = GetLastError()) != ERROR_ALREADY_EXISTS) break;
    }
    if (path_.empty()) throw OutputError("cannot create a temporary folder in " + base + ": " + reason(error));
    // Made and held in one step: a lock file that can be opened means its run has ended.
    const HANDLE h = CreateFileW((wide(path_) + L"\\" + kLockName).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                 nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The error is saved before the clean-up can overwrite it. The folder is removed here
        // because a constructor that throws gets no destructor call.
        error = GetLastError();
        RemoveDirectoryW(wide(path_).c_str());
        throw OutputError("cannot create a temporary folder in " + base + ": " + reason(error));
    }
    handle_ = h;
}

PrivateFolder::~PrivateFolder() {
    // The lock cannot be removed while open; everything else goes first, the lock with its handle.
    remove_contents(wide(path_), kLockName);
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    RemoveDirectoryW(wide(path_).c_str());
}

std::vector<std::string> remove_leftover_folders(const std::string& stem) {
    std::vector<std::string> removed;
    std::string base;
    try {
        base = temporary_folder();
    } catch (const OutputError&) {
        // With no temporary folder there is nothing to clear, so the caller gets an empty list
        // instead of an exception.
        return removed;
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((wide(base + stem) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return removed;
    // Names are gathered first and the search closed, so that nothing is deleted from a folder
    // still being listed. Links and junctions are left out.
    std::vector<std::wstring> candidates;
    do {
        const DWORD a = found.dwFileAttributes;
        if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) candidates.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& name : candidates) {
        const std::wstring path = wide(base) + name;
        // READ_CONTROL is enough to read the owner, and backup semantics are needed to open a
        // folder at all. Should the name be a link by now, the link itself is opened, not its
        // target.
        const HANDLE folder = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr);
        if (folder == INVALID_HANDLE_VALUE) continue;
        const bool mine = owned_by_me(folder);
        CloseHandle(folder);
        if (!mine) continue;
        // Opened with no sharing: refused while a living run holds it.
        const HANDLE lock = CreateFileW((path + L"\\" + kLockName).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (lock == INVALID_HANDLE_VALUE) continue;
        // The lock stays open while the rest is deleted, keeping other processes from opening it.
        // Closing it then deletes it, which leaves the folder empty for RemoveDirectoryW.
        const bool emptied = remove_contents(path, kLockName);
        CloseHandle(lock);
        if (emptied && RemoveDirectoryW(path.c_str())) removed.push_back(wide_to_utf8(path));
    }
    return removed;
}

// Returns a binary stream for reading and writing; the caller owns it, and fclose also makes the
// file vanish.
std::FILE* open_scratch_file(const std::string& stem) {
    const std::string base = temporary_folder();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + stem + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount64() % 1000000 + attempt) + ".tmp";
        // Deleted by the system when closed, the program's death included.
        const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            break;
        }
        // From here the descriptor owns the handle, and later the stream owns the descriptor. So
        // CloseHandle is right only if this call fails, and _close alone if _fdopen does; closing
        // both would close the handle twice.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            break;
        }
        if (std::FILE* file = _fdopen(fd, "w+b")) return file;
        _close(fd);
        break;
    }
    throw OutputError("cannot create a temporary file in " + base + ": " + reason(GetLastError()));
}
