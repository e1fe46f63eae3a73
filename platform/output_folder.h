// A folder the program writes its results into, held open by handle. Every file appears whole
// or not at all: it is written under a temporary name created exclusively in the same folder
// and renamed into place, so a link planted in the folder is replaced, never followed, and a
// failed write leaves no partial file behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a file's bytes go; throws OutputError when they cannot be written.
using ByteSink = std::function<void(const void* data, std::size_t size)>;

class OutputFolder {
public:
    // Opens path, creating it (and its parents) when missing. Throws OutputError.
    explicit OutputFolder(const std::string& path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // What can be known before any work: a file can be created here, and a name fits. Throw OutputError.
    void check_writable() const;
    void check_name(const std::string& name) const;

    // Makes the file `name` from what fill writes to its sink. On any failure (fill's own
    // exceptions too) nothing new is left under any name and OutputError says which file and
    // why; an older file of that name stays as it was.
    void write(const std::string& name, const std::function<void(const ByteSink&)>& fill) const;
    // Puts the file at from_path here as `name`: renamed when on the same file system, else copied.
    void move_in(const std::string& from_path, const std::string& name) const;

    // Claims the folder for as long as this object lives: a second claim on it, from this process
    // or another, throws OutputError saying the folder is in use. The claim ends with the object
    // or the process, however it dies. Where the file system keeps no such claims, none is made.
    void lock();
    // The names of the files in the folder (not "." or ".."), in no order.
    std::vector<std::string> names() const;
    // Removes the entry `name`, a link itself and never what it points to; a folder is not
    // removed. Nothing of that name is no error. Throws OutputError.
    void remove(const std::string& name) const;

    std::string path_of(const std::string& name) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    void* claim_ = nullptr;                 // where a number is not enough (Windows' handles)
};

// A new, empty folder only this process uses, in the system's temporary folder, its name
// starting with stem. A lock inside it says it is in use for as long as the object lives; the
// object removes the folder with all it holds. Throws OutputError.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& stem);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int lock_ = -1;
    void* handle_ = nullptr;                // Windows' handle of the lock
};

// What earlier runs left of their private folders of this stem when they were killed outright:
// removed, if they are this user's own, are folders (never a link, whose target is not looked
// at) named stem..., directly in the temporary folder, and no living PrivateFolder holds their
// lock. A folder without its lock (its run died while making it) is left. Returns the paths
// removed; never throws.
std::vector<std::string> remove_leftover_folders(const std::string& stem);

// The folder temporary files go to: TMPDIR (else /tmp) on POSIX systems, the TEMP folder on Windows.
// Throws OutputError when there is none.
std::string temporary_folder();

// An anonymous file there for scratch data, open for reading and writing, gone when closed or
// when the program dies. Throws OutputError naming the folder and the system's reason.
std::FILE* open_scratch_file(const std::string& stem);
