// Files through Windows paths: handles over POSIX descriptors, copies that
// know a file by its identity and appear whole, replace-by-rename, the
// temporary folder, and fault switches with which tests make opens, reads,
// writes, flushes and moves fail. Only regular files open: a FIFO, device
// or socket is refused without waiting for its other end.
#include <windows.h>

#include <safeio.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "paths.h"
#include "win32_host.h"

namespace {

struct FileRecord {
    int fd;
    DWORD access;
};

struct Faults {
    std::mutex lock;
    int creates = 0, reads = 0, writes = 0, flushes = 0, moves = 0;
    long long write_limit = -1;
    std::string temp_base;
};

Faults& faults()
{
    static Faults state;
    return state;
}

struct Copies {
    std::mutex lock;
    std::vector<std::string> made;
};

Copies& copies()
{
    static Copies state;
    return state;
}

// Takes one pending fault of a kind; true when the call is to fail.
bool take_fault(int Faults::*kind)
{
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.*kind <= 0)
        return false;
    --(f.*kind);
    return true;
}

// How many of `size` bytes the write limit lets through now.
DWORD allowed_bytes(DWORD size)
{
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.write_limit < 0)
        return size;
    const long long n = f.write_limit < size ? f.write_limit : size;
    f.write_limit -= n;
    return static_cast<DWORD>(n);
}

DWORD error_of(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

template <typename T>
T fail(DWORD error, T result)
{
    SetLastError(error);
    return result;
}

FileRecord* record_of(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<FileRecord*>(handle);
}

// Writes all of [data, data + size) as far as faults and the limit allow.
bool write_through(int fd, const unsigned char* data, DWORD size, DWORD& written)
{
    written = 0;
    if (take_fault(&Faults::writes))
        return fail(ERROR_DISK_FULL, false);
    const DWORD allowed = allowed_bytes(size);
    while (written < allowed) {
        const ssize_t n = ::write(fd, data + written, allowed - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(error_of(errno), false);
        }
        written += static_cast<DWORD>(n);
    }
    return true;
}

// Opens without waiting on a FIFO's other end, then keeps the descriptor
// only for a regular file, in blocking mode again; -1 with the error set.
int open_regular(const char* path, int flags)
{
    const int fd = ::open(path, flags | O_NONBLOCK, 0666);
    if (fd < 0)
        return fail(error_of(errno), -1);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return fail(ERROR_ACCESS_DENIED, -1);
    }
    return fd;
}

// Files made with FILE_ATTRIBUTE_TEMPORARY, held for removal on a
// terminating signal (safeio) until they are moved into place or deleted.
struct Held_Files {
    std::mutex lock;
    std::map<std::string, int> slots;  // Unix path -> hold
};

Held_Files& held_files()
{
    static Held_Files held;
    return held;
}

void hold(const std::string& path, int slot)
{
    Held_Files& h = held_files();
    std::lock_guard<std::mutex> guard(h.lock);
    h.slots[path] = slot;
}

// The name no longer holds a file of ours: moved away or deleted.
void release(const std::string& path)
{
    Held_Files& h = held_files();
    std::lock_guard<std::mutex> guard(h.lock);
    const auto found = h.slots.find(path);
    if (found == h.slots.end())
        return;
    safeio::release_temporary(found->second);
    h.slots.erase(found);
}

// A folder only this user can enter and write; created when missing.
bool private_folder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::wstring temp_folder()
{
    for (const char* name : {"TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == 0)
            continue;
        std::wstring wide;
        for (const char* p = value; *p; ++p)
            wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        // A Windows path as it is; a Unix one through the drive mapping.
        std::wstring full;
        const bool has_drive = wide.size() >= 2 && wide[1] == L':';
        if (has_drive ? win32::detail::full_windows_path(wide.c_str(), full)
                      : !(full = win32::windows_path(value)).empty())
            return full;
    }
    std::string base;
    {
        Faults& f = faults();
        std::lock_guard<std::mutex> guard(f.lock);
        base = f.temp_base;
    }
    if (base.empty()) {
        const char* system = std::getenv("TMPDIR");
        base = std::string(system && *system ? system : "/tmp") + "/velko-" + std::to_string(geteuid());
    }
    if (!private_folder(base))
        return std::wstring();
    return win32::windows_path(base);
}

// Share modes through an OS lock on the open file, held until the handle
// closes, so that they hold across processes as on Windows. Two lock kinds
// cannot express every pairing of access and share mode: a handle that only
// reads and lets others read takes a shared lock, as does one that lets
// others both read and write; any other handle (no sharing in particular)
// takes the file alone.
bool take_share_lock(int fd, DWORD access, DWORD share)
{
    const bool reader = (access & GENERIC_WRITE) == 0 && (share & FILE_SHARE_READ) != 0;
    const bool shares_all = (share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == (FILE_SHARE_READ | FILE_SHARE_WRITE);
    const int kind = reader || shares_all ? LOCK_SH : LOCK_EX;
    while (::flock(fd, kind | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

}  // namespace

namespace win32 {

void fail_file_creates(int count)
{
    std::lock_guard<std::mutex> guard(faults().lock);
    faults().creates = count;
}
void fail_file_reads(int count)
{
    std::lock_guard<std::mutex> guard(faults().lock);
    faults().reads = count;
}
void fail_file_writes(int count)
{
    std::lock_guard<std::mutex> guard(faults().lock);
    faults().writes = count;
}
void fail_file_flushes(int count)
{
    std::lock_guard<std::mutex> guard(faults().lock);
    faults().flushes = count;
}
void fail_file_moves(int count)
{
    std::lock_guard<std::mutex> guard(faults().lock);
    faults().moves = count;
}
void set_file_write_limit(long long bytes)
{
    std::lock_guard<std::mutex> guard(faults().lock);
    faults().write_limit = bytes;
}
void clear_file_faults()
{
    Faults& f = faults();
    std::lock_guard<std::mutex> guard(f.lock);
    f.creates = f.reads = f.writes = f.flushes = f.moves = 0;
    f.write_limit = -1;
}
void set_private_temp_base(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(faults().lock);
    faults().temp_base = folder;
}

std::vector<std::string> copies_made()
{
    std::lock_guard<std::mutex> guard(copies().lock);
    return copies().made;
}

void clear_copies_made()
{
    std::lock_guard<std::mutex> guard(copies().lock);
    copies().made.clear();
}

}  // namespace win32

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD attributes, HANDLE)
{
    if (path == nullptr)
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    if (take_fault(&Faults::creates))
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    const std::string unix = win32::unix_path(path);
    if (unix.empty())
        return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    int flags = O_CLOEXEC;
    const bool reads = (access & GENERIC_READ) != 0, writes = (access & GENERIC_WRITE) != 0;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    struct stat info;
    // CREATE_NEW fails on whatever stands under the name, a link (even a
    // dangling one) included, and never opens or follows it.
    if (disposition == CREATE_NEW) {
        if (lstat(unix.c_str(), &info) == 0)
            return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        flags |= O_NOFOLLOW;
    }
    if (attributes & FILE_FLAG_OPEN_REPARSE_POINT)
        flags |= O_NOFOLLOW;
    const bool existed = stat(unix.c_str(), &info) == 0;
    if (existed && S_ISDIR(info.st_mode))
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    // A new file for temporary storage is held from its making, so that no
    // terminating signal leaves it behind.
    const bool temporary = disposition == CREATE_NEW && (attributes & FILE_ATTRIBUTE_TEMPORARY);
    int slot = -1;
    const int fd =
        temporary ? safeio::create_held(unix, flags & ~(O_CREAT | O_EXCL), slot) : open_regular(unix.c_str(), flags);
    if (fd < 0)
        return temporary ? fail(error_of(errno), INVALID_HANDLE_VALUE) : INVALID_HANDLE_VALUE;
    if (temporary)
        hold(unix, slot);
    // A hard link is another name of a file as a symbolic link is: what
    // is written under this name would reach the file of the other name.
    if ((attributes & FILE_FLAG_OPEN_REPARSE_POINT) && (fstat(fd, &info) != 0 || info.st_nlink > 1)) {
        ::close(fd);
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    // The file is emptied only once it is ours: a file held by another
    // handle keeps its contents.
    if (!take_share_lock(fd, access, share)) {
        ::close(fd);
        return fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
        const DWORD error = error_of(errno);
        ::close(fd);
        return fail(error, INVALID_HANDLE_VALUE);
    }
    // Windows reports an existing file that CREATE_ALWAYS/OPEN_ALWAYS reused.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    return new FileRecord{fd, access};
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED)
{
    if (read)
        *read = 0;
    FileRecord* record = record_of(file);
    if (record == nullptr || !(record->access & GENERIC_READ))
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (take_fault(&Faults::reads))
        return fail(ERROR_READ_FAULT, FALSE);
    DWORD done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < size) {
        const ssize_t n = ::read(record->fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (read)
                *read = done;
            return fail(error_of(errno), FALSE);
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read)
        *read = done;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED)
{
    if (written)
        *written = 0;
    FileRecord* record = record_of(file);
    if (record == nullptr || !(record->access & GENERIC_WRITE))
        return fail(ERROR_INVALID_HANDLE, FALSE);
    DWORD done = 0;
    const bool ok = write_through(record->fd, static_cast<const unsigned char*>(buffer), size, done);
    if (written)
        *written = done;
    return ok ? TRUE : FALSE;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high)
{
    FileRecord* record = record_of(file);
    struct stat info;
    if (record == nullptr || fstat(record->fd, &info) != 0)
        return fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (high)
        *high = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method)
{
    FileRecord* record = record_of(file);
    if (record == nullptr)
        return fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
    long long offset = high ? (static_cast<long long>(*high) << 32) | static_cast<DWORD>(distance) : distance;
    const int whence = method == FILE_BEGIN     ? SEEK_SET
                       : method == FILE_CURRENT ? SEEK_CUR
                       : method == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0)
        return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    const off_t at = lseek(record->fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    if (high)
        *high = static_cast<LONG>(static_cast<unsigned long long>(at) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(at);
}

BOOL WINAPI FlushFileBuffers(HANDLE file)
{
    FileRecord* record = record_of(file);
    if (record == nullptr)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    if (!(record->access & GENERIC_WRITE))
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (take_fault(&Faults::flushes))
        return fail(ERROR_WRITE_FAULT, FALSE);
    while (::fsync(record->fd) != 0)
        if (errno != EINTR)
            return fail(error_of(errno), FALSE);
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    FileRecord* record = record_of(object);
    if (record == nullptr)
        return fail(ERROR_INVALID_HANDLE, FALSE);
    ::close(record->fd);
    delete record;
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR path)
{
    const std::string unix = path ? win32::unix_path(path) : std::string();
    if (unix.empty())
        return fail(ERROR_PATH_NOT_FOUND, FALSE);
    struct stat info;
    if (lstat(unix.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return fail(ERROR_ACCESS_DENIED, FALSE);
    if (::unlink(unix.c_str()) != 0)
        return fail(error_of(errno), FALSE);
    release(unix);
    return TRUE;
}

// The copy goes to a temporary beside the target's name and is renamed
// over it once whole (safeio::Replacing_File): on any failure the old file
// stays, and a link under the name is replaced, never written through.
BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists)
{
    const std::string source = from ? win32::unix_path(from) : std::string();
    const std::string target = to ? win32::unix_path(to) : std::string();
    if (source.empty() || target.empty())
        return fail(ERROR_PATH_NOT_FOUND, FALSE);
    const int in = open_regular(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FALSE;
    struct stat in_info, out_info;
    DWORD error = ERROR_SUCCESS;
    if (fstat(in, &in_info) != 0)
        error = error_of(errno);
    else if (fail_if_exists && lstat(target.c_str(), &out_info) == 0)
        error = ERROR_FILE_EXISTS;
    // The same file under another name (a hard link, another drive) is
    // refused, as Windows refuses a copy onto itself.
    else if (stat(target.c_str(), &out_info) == 0 && out_info.st_dev == in_info.st_dev &&
             out_info.st_ino == in_info.st_ino)
        error = ERROR_SHARING_VIOLATION;
    safeio::Replacing_File out;
    if (error == ERROR_SUCCESS && !out.open(target, false, safeio::Links::replace))
        error = out.error_number() ? error_of(out.error_number()) : ERROR_ACCESS_DENIED;
    std::vector<unsigned char> buffer(1 << 16);
    while (error == ERROR_SUCCESS) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = error_of(errno);
        if (n <= 0)
            break;
        if (!out.write(buffer.data(), static_cast<std::size_t>(n)))
            error = error_of(out.error_number());
    }
    ::close(in);
    if (error == ERROR_SUCCESS && !out.commit())
        error = error_of(out.error_number());
    if (error != ERROR_SUCCESS)
        return fail(error, FALSE);
    std::lock_guard<std::mutex> guard(copies().lock);
    copies().made.push_back(target);
    return TRUE;
}

BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    const std::string source = from ? win32::unix_path(from) : std::string();
    const std::string target = to ? win32::unix_path(to) : std::string();
    if (source.empty() || target.empty())
        return fail(ERROR_PATH_NOT_FOUND, FALSE);
    if (take_fault(&Faults::moves))
        return fail(ERROR_ACCESS_DENIED, FALSE);
    struct stat info;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(target.c_str(), &info) == 0)
        return fail(ERROR_ALREADY_EXISTS, FALSE);
    if (::rename(source.c_str(), target.c_str()) != 0)
        return fail(error_of(errno), FALSE);
    release(source);
    return TRUE;
}

DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer)
{
    std::wstring folder = temp_folder();
    if (folder.empty())
        return fail(ERROR_PATH_NOT_FOUND, DWORD{0});
    if (folder.back() != L'\\')
        folder += L'\\';
    const DWORD needed = static_cast<DWORD>(folder.size()) + 1;
    if (buffer == nullptr || size < needed)
        return needed;
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = 0;
    return needed - 1;
}

}  // extern "C"
