// Files and numbers from outside, each rule written once for every caller:
// writing a file the user sees, the temporaries a signal must not leave
// behind, reading outside input within a bound, whether two names are one
// file, and whole numbers with a range.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace safeio {

// ---- Writing a file the user sees

// The bytes go to a temporary beside the target's final name (links are
// followed to the end, so a link stays and the file it names is replaced),
// held for removal on every terminating signal; the new file gets the old
// one's mode, extended attributes and access lists and, as far as we may
// give it, its owner. Every write is checked, the file flushed to the disk
// and renamed into place by commit(); on any failure the old file stays
// untouched. A target that exists and is a pipe or a device is written in
// place when `allow_device` is given (a FIFO, a terminal); a folder is
// refused. A name that leads to a descriptor the process holds
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written through that
// descriptor when `allow_device` is given, so that a stream opened with >>
// is appended to and commands sharing one stream keep their order; it is
// never replaced. A link that another user made in a folder everyone may
// write to (sticky, as /tmp) is not followed unless the folder is that
// user's, as the kernel's protected_symlinks rule has it for open().
//
// Errors read "PATH: what: system reason", naming the path as given until
// open() succeeded and the final target after (a descriptor by the name
// given); a folder that takes no new file is named as the folder.
//
// Links::replace is for a copy made under a name (CopyFileW): a link
// standing under the name is itself replaced, never written through, and
// the temporary is made beside the name.
enum class Links { follow, replace };

class Replacing_File {
public:
    Replacing_File() = default;
    ~Replacing_File();  // discards what was not committed
    Replacing_File(const Replacing_File&) = delete;
    Replacing_File& operator=(const Replacing_File&) = delete;

    bool open(const std::string& path, bool allow_device = true, Links links = Links::follow);
    // What open() would refuse, in its words, found by making and removing
    // the temporary: a name too long, a folder that is missing or takes no
    // new file, a file that may not be written or, in a sticky folder, may
    // not be replaced. Leaves nothing behind.
    static bool check(const std::string& path, std::string& error, bool allow_device = true,
                      Links links = Links::follow);
    // Whether open() would write the name in place (a stream the process
    // holds, a pipe, a device) rather than replace it, so that what was
    // written cannot be read back under the name.
    static bool writes_in_place(const std::string& path);

    // False once anything failed; nothing more is written then.
    bool write(const void* data, std::size_t length);
    // The bytes taken: all, or fewer when the write failed.
    std::size_t write_some(const void* data, std::size_t length);
    // Flushes and closes, not yet in place; false when that or anything
    // before failed.
    bool close();
    // Flushes, closes and renames into place; false (old file kept) when
    // that or anything before failed. A device is only closed.
    bool commit();
    // Closes and removes the temporary; the target stays as it was.
    void discard();

    bool failed() const { return m_failed; }
    bool in_place() const { return m_open && m_temp.empty(); }
    const std::string& path() const { return m_path; }
    const std::string& written_path() const { return m_temp.empty() ? m_path : m_temp; }
    std::int64_t size() const { return m_written; }
    const std::string& error() const { return m_error; }
    // The system's errno of the first failure (0: none, or a refusal of
    // our own), for callers that answer in codes of their own.
    int error_number() const { return m_errno; }
    int fd() const { return m_fd; }

private:
    bool fail(const std::string& what, int error, const std::string& reason = std::string());

    int m_fd = -1;
    int m_slot = -1;  // the temporary's hold
    bool m_open = false;
    bool m_failed = false;
    int m_errno = 0;
    std::string m_path, m_temp, m_error;
    std::int64_t m_written = 0;
};

// The whole text, replacing `path` as a Replacing_File does (a regular file
// only); false with `error`.
bool replace_file(const std::string& path, const std::string& text, std::string& error);

// Whether the name leads to the process's standard output: to descriptor
// 1 itself (/dev/stdout, /dev/fd/1, /proc/self/fd/1), or to the file,
// pipe or terminal that descriptor 1 is. What else the program says must
// then go to standard error.
bool is_standard_output(const std::string& path);

// Where a name leads once every symbolic link on the way is followed: the
// real path of a file that exists, else the name a dangling link (or a chain
// of them) ends in, else the name as given.
std::string final_path(const std::string& path);

// ---- Temporaries that no terminating signal leaves behind

// Creates a file from `templ` (ending in "XXXXXX", which is replaced) as
// mkostemp does and holds its name, in one step with the signals blocked.
// Answers the descriptor, or -1 with errno set; `slot` is the hold (-1 when
// the table is full: the file is made but not held).
int create_temporary(std::string& templ, int flags, int& slot);
// As create_temporary for a name the caller chose: created exclusively
// (O_CREAT | O_EXCL, never through a link, mode 0666 less the umask) and
// held.
int create_held(const std::string& name, int flags, int& slot);
// Forgets a held name once its file was renamed or removed; -1 is ignored.
void release_temporary(int slot);

// A scratch file in the temporary folder (the first of TMPDIR, TMP, TEMP
// and TEMPDIR that is set, else /tmp, as the C++ library finds it), held
// for removal on every terminating signal and removed with the object.
class Scratch_File {
public:
    // `prefix` starts the file's name; `what` names its use in the
    // messages ("the preview").
    Scratch_File(std::string prefix, std::string what) : m_prefix(std::move(prefix)), m_what(std::move(what)) {}
    ~Scratch_File();
    Scratch_File(const Scratch_File&) = delete;
    Scratch_File& operator=(const Scratch_File&) = delete;

    // False with error(): "no temporary file for WHAT in FOLDER (named by
    // VARIABLE): reason".
    bool make();
    // All the bytes, or false with error(): "PATH (the temporary file for
    // WHAT): cannot be written: reason"; nothing more is taken once a
    // write failed.
    bool write(const void* data, std::size_t length);
    bool failed() const { return !m_error.empty(); }

    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    std::string m_prefix, m_what, m_path, m_error;
    int m_fd = -1;
    int m_slot = -1;
};

// While alive, every signal whose default action ends the process and that
// comes from outside it (HUP INT QUIT PIPE ALRM TERM USR1 USR2 PROF VTALRM
// XCPU XFSZ POLL PWR STKFLT, those the system has) removes the held
// temporaries and ends the process by that same signal. A signal the
// process ignores stays ignored; the handlers before come back at its end.
// The faults of the program itself (SEGV BUS ILL FPE ABRT TRAP SYS) are left
// to whoever handles them (the sanitizers).
class Temporary_Cleanup {
public:
    Temporary_Cleanup();
    ~Temporary_Cleanup();
    Temporary_Cleanup(const Temporary_Cleanup&) = delete;
    Temporary_Cleanup& operator=(const Temporary_Cleanup&) = delete;

private:
    static constexpr int kMaxSignals = 16;
    struct sigaction m_old[kMaxSignals];
    bool m_installed[kMaxSignals];
};

// ---- Reading outside input

enum class Kind {
    file,    // a regular file only
    stream,  // also a pipe, a FIFO or a character device (/dev/stdin)
};

// Opened once, without waiting on a pipe that has no writer and without
// becoming the controlling terminal; what was opened is checked, never the
// name again.
class Input_File {
public:
    Input_File() = default;
    ~Input_File();
    Input_File(const Input_File&) = delete;
    Input_File& operator=(const Input_File&) = delete;

    // Error: "PATH: reason" ("is a folder", "is not a regular file (a pipe
    // or a device)", or the system's reason).
    bool open(const std::string& path, Kind kind, std::string& error);
    bool missing() const { return m_missing; }
    // Reads until `size` bytes or the end: the count, 0 at the end, -1 on a
    // failure (errno kept).
    long long read(void* to, std::size_t size);
    long long size() const { return m_size; }  // -1 for a stream
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_missing = false;
    long long m_size = -1;
};

enum class Read { read, missing, failed };
// The whole input, at most `limit` bytes; beyond it "PATH: is larger than
// allowed (LIMIT bytes)". Only a name that does not exist is `missing`.
Read read_input(const std::string& path, Kind kind, long long limit, std::string& text, std::string& error);

// ---- Identity

// Whether two names are one file: the same device and inode where both
// exist, else the same place once every link on the way is followed (an
// output may not exist yet).
bool same_file(const std::string& a, const std::string& b);

// ---- Numbers from outside

// The whole text, an optional sign, decimal digits ("010" is ten, never
// octal); hex only with a "0x" or "0X" prefix and only when `hex`; no
// spaces, nothing after. `value` is set only when ok.
enum class Number { ok, not_a_number, out_of_range };
Number parse_integer(const std::string& text, long long min, long long max, long long& value, bool hex = false);
// "is not a whole number" or "is outside MIN to MAX" (empty for ok).
std::string number_problem(Number result, long long min, long long max);

// Text from outside as a message shows it: control characters and DEL as
// \xNN, so that no byte reaches a terminal that would act on it and a word
// that differs by an unseen byte does not look the same.
std::string shown_controls(const std::string& text);

// ---- One set of failure switches for every replacing file

namespace testing {
// The next `count` writes fail (ENOSPC), flushes fail (EIO), or renames
// into place fail (EIO).
void fail_writes(int count);
void fail_flushes(int count);
void fail_renames(int count);
// Only this many more bytes reach replacing files, then a full disk (-1:
// no limit).
void set_write_limit(long long bytes);
// Sees what each file holds after every write (tests stop the process
// there).
void set_write_observer(void (*observer)(long long bytes));
// Sees every temporary's name once it is made and held.
void set_temporary_observer(void (*observer)(const char* name));
void clear();
}  // namespace testing

}  // namespace safeio
