// The advanced-definitions file: element search, validation, splitting,
// parsing and formatting of paper values, block addressing, composition of
// the whole text, and file access that never leaves a half-written file.
#include "definition_file.h"

#include "settings_tables.h"

#include <safeio.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

const wchar_t kDefinitionFileName[] = L"velkoRZ61M28K.px_";

wchar_t g_szTempFolder[kPathSize];
wchar_t g_szDefinitionFilePath[kPathSize];
char g_DefinitionText[kDefinitionTextSize];
char g_PaperBlocks[kPaperBlockCount][kPaperBlockSize];

namespace {

struct ValueElement {
    const char* open;
    const char* close;
    std::int32_t PaperValues::*field;
};

// The ten value elements in file order. The file sets no range: whatever
// integer stands there is carried to the dialog and the settings keys.
static const ValueElement kValueElements[] = {
    {"<gamma>", "</gamma>", &PaperValues::gamma},
    {"<bothway>", "</bothway>", &PaperValues::bothway},
    {"<inkdensity>", "</inkdensity>", &PaperValues::inkdensity},
    {"<inkdensity2>", "</inkdensity2>", &PaperValues::inkdensity2},
    {"<feedoffset>", "</feedoffset>", &PaperValues::feedoffset},
    {"<vacuum>", "</vacuum>", &PaperValues::vacuum},
    {"<rolltension>", "</rolltension>", &PaperValues::rolltension},
    {"<paperthick>", "</paperthick>", &PaperValues::paperthick},
    {"<gap>", "</gap>", &PaperValues::gap},
    {"<pagedrying>", "</pagedrying>", &PaperValues::pagedrying},
};
static_assert(std::size(kValueElements) == kPaperValueCount, "every per-paper value has its element");

static const char* const kSections[] = {"dpiSpeed", "dpiQuality"};

std::size_t bounded_length(const char* text, std::size_t capacity)
{
    const void* nul = std::memchr(text, 0, capacity);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : capacity;
}

// Leading white space, an optional sign, digits up to the first other
// character; no digits gives 0, and digits beyond the 32-bit range stop at
// its limits.
std::int32_t to_integer(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        ++s;
    const char* digits = *s == '+' || *s == '-' ? s + 1 : s;
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    if (end == digits)
        return 0;
    long long v = 0;
    if (safeio::parse_integer(std::string(s, end), INT_MIN, INT_MAX, v) == safeio::Number::ok)
        return static_cast<std::int32_t>(v);
    return *s == '-' ? INT_MIN : INT_MAX;
}

// The paper number NN of a list index: the colour papers, then the
// monochrome ones.
int number_of(int index, int colour) { return colour ? index + 1 : index + kColorPapers + 1; }

void paper_tags(int number, char* open, char* close, std::size_t size)
{
    std::snprintf(open, size, number < 10 ? "<paper0%d>" : "<paper%d>", number);
    std::snprintf(close, size, number < 10 ? "</paper0%d>" : "</paper%d>", number);
}

// Appends to g_DefinitionText; false once the text would not fit.
struct Writer {
    std::size_t length = 0;
    bool ok = true;
    void line(const char* text)
    {
        const std::size_t n = std::strlen(text);
        if (!ok || length + n + 2 > kDefinitionTextSize) {
            ok = false;
            return;
        }
        std::memcpy(g_DefinitionText + length, text, n);
        length += n;
        g_DefinitionText[length++] = '\n';
        g_DefinitionText[length] = 0;
    }
};

template <typename ValuesOf>
std::size_t compose(ValuesOf values_of)
{
    Writer w;
    g_DefinitionText[0] = 0;
    w.line("<velko>");
    for (int s = 0; s < 2; ++s) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "  <%s>", kSections[s]);
        w.line(tag);
        for (int nn = 1; nn <= kPaperCount; ++nn) {
            char open[24], close[24], buffer[kValueLineSize + 8];
            paper_tags(nn, open, close, sizeof open);
            std::snprintf(tag, sizeof tag, "    %s", open);
            w.line(tag);
            std::memcpy(buffer, "      ", 6);
            FormatPaperValues(buffer + 6, kValueLineSize, values_of(2 * (nn - 1) + s));
            w.line(buffer);
            std::snprintf(tag, sizeof tag, "    %s", close);
            w.line(tag);
        }
        std::snprintf(tag, sizeof tag, "  </%s>", kSections[s]);
        w.line(tag);
    }
    w.line("</velko>");
    return w.ok ? w.length : 0;
}

// A number no one can foresee, so that a name in a shared folder cannot be
// planted ahead of us.
unsigned unforeseen_number()
{
    try {
        return std::random_device()();
    } catch (const std::exception&) {
        static unsigned counter;
        return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               ++counter * 2654435761u;
    }
}

// A new temporary beside `path`, created exclusively under an unforeseen
// name: whatever already stands under a name (a file, a planted link) is
// never opened, and another name is tried.
HANDLE create_temporary(const wchar_t* path, std::wstring& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[24];
        std::swprintf(suffix, std::size(suffix), L".%08x.tmp", unforeseen_number());
        name = std::wstring(path) + suffix;
        HANDLE file = CreateNewFileForWrite(name.c_str());
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// An empty path would name a file in the current folder: no file of ours
// lives there, so it is refused.
bool named(const wchar_t* path) { return path && *path; }

// After a failed open: a file is missing when nothing stands under its
// name; one that is there but does not open (a FIFO, a device, a file the
// user may not read) is not.
bool missing_file() { return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND; }

}  // namespace

int FindElement(const char* text, std::size_t length, const char* open, const char* close, std::size_t start,
                std::size_t* begin, std::size_t* end)
{
    const std::string_view t(text, length);
    if (start > length)
        return -1;
    const std::size_t at = t.find(open, start);
    if (at == std::string_view::npos)
        return -1;
    const std::size_t content = at + std::strlen(open);
    const std::size_t stop = t.find(close, content);
    if (stop == std::string_view::npos)
        return -1;
    *begin = content;
    *end = stop;
    return 0;
}

int GetElement(const char* text, std::size_t length, const char* open, const char* close, std::size_t start, char* out,
               std::size_t out_size)
{
    std::size_t begin = 0, end = 0;
    if (FindElement(text, length, open, close, start, &begin, &end) != 0 || end - begin + 1 > out_size)
        return -1;
    std::memcpy(out, text + begin, end - begin);
    out[end - begin] = 0;
    return 0;
}

int ParsePaperValues(const char* block, PaperValues* values)
{
    const std::size_t length = bounded_length(block, kPaperBlockSize);
    char value[kValueSize];
    for (const ValueElement& e : kValueElements) {
        if (GetElement(block, length, e.open, e.close, 0, value, sizeof value) != 0)
            return 0;
        values->*e.field = to_integer(value);
    }
    return 1;
}

void FormatPaperValues(char* out, std::size_t out_size, const PaperValues& values)
{
    std::size_t used = 0;
    out[0] = 0;
    for (const ValueElement& e : kValueElements) {
        const int n =
            std::snprintf(out + used, out_size - used, "%s%d%s", e.open, static_cast<int>(values.*e.field), e.close);
        if (n < 0 || used + static_cast<std::size_t>(n) >= out_size) {
            out[used] = 0;
            return;
        }
        used += static_cast<std::size_t>(n);
    }
}

int ValidatePaperBlock(const char* section, int index, int colour, PaperValues* values)
{
    const int nn = number_of(index, colour);
    char open[24], close[24], paper[kPaperContentSize];
    paper_tags(nn, open, close, sizeof open);
    if (GetElement(section, bounded_length(section, kSectionSize), open, close, 0, paper, sizeof paper) != 0)
        return 0;
    return ParsePaperValues(paper, values);
}

int ValidateDefinitionText(const char* text)
{
    const std::size_t length = bounded_length(text, kDefinitionTextSize);
    if (length == kDefinitionTextSize)
        return 0;
    std::size_t begin = 0, end = 0;
    if (FindElement(text, length, "<velko>", "</velko>", 0, &begin, &end) != 0)
        return 0;
    static char section[kSectionSize];
    for (const char* name : kSections) {
        const std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
        if (GetElement(text, length, open.c_str(), close.c_str(), 0, section, sizeof section) != 0)
            return 0;
        PaperValues values{};
        for (int colour : {1, 0})
            for (int i = 0; i < paper_count(colour != 0); ++i)
                if (!ValidatePaperBlock(section, i, colour, &values))
                    return 0;
    }
    return 1;
}

int ReadPaperBlock(const char* text, const char* paper, const char* section, char* block)
{
    static char content[kSectionSize];
    const std::string sopen = std::string("<") + section + ">", sclose = std::string("</") + section + ">";
    if (GetElement(text, bounded_length(text, kDefinitionTextSize), sopen.c_str(), sclose.c_str(), 0, content,
                   sizeof content) != 0)
        return -1;
    const std::string popen = std::string("<") + paper + ">", pclose = std::string("</") + paper + ">";
    return GetElement(content, std::strlen(content), popen.c_str(), pclose.c_str(), 0, block, kPaperBlockSize);
}

void SplitPaperBlocks(const char* text)
{
    for (int nn = 1; nn <= kPaperCount; ++nn) {
        char paper[24];
        std::snprintf(paper, sizeof paper, nn < 10 ? "paper0%d" : "paper%d", nn);
        for (int s = 0; s < 2; ++s) {
            char* block = g_PaperBlocks[2 * (nn - 1) + s];
            if (ReadPaperBlock(text, paper, kSections[s], block) != 0)
                block[0] = 0;
        }
    }
}

char* GetPaperBlock(float dpi, int pk, int index, int colour)
{
    if (pk)
        return nullptr;
    if (index < 0 || index >= paper_count(colour != 0))
        return nullptr;
    const int nn = number_of(index, colour);
    if (dpi == 300.0f)
        return g_PaperBlocks[2 * (nn - 1)];
    if (dpi == 600.0f)
        return g_PaperBlocks[2 * (nn - 1) + 1];
    return nullptr;
}

int LoadPaperSettings(int index, float dpi, int pk, PaperValues* values, int colour)
{
    const char* block = GetPaperBlock(dpi, pk, index, colour);
    return block ? ParsePaperValues(block, values) : 0;
}

void StorePaperSettings(int index, float dpi, int pk, const PaperValues& values, int colour)
{
    char* block = GetPaperBlock(dpi, pk, index, colour);
    if (!block)
        return;
    char line[kValueLineSize];
    FormatPaperValues(line, sizeof line, values);
    std::memcpy(block, line, std::strlen(line) + 1);
}

std::size_t ComposeDefaultText()
{
    return compose([](int block) {
        // The colour papers' blocks first, then the monochrome ones'.
        const int paper = block / 2;
        const bool colour = paper < kColorPapers;
        const float dpi = block % 2 ? 600.0f : 300.0f;
        const int row = paper_setting_row_index(colour, dpi, false, colour ? paper : paper - kColorPapers);
        return static_cast<const PaperValues&>(paper_setting_row(row));
    });
}

std::size_t ComposeTextFromBlocks()
{
    return compose([](int block) {
        PaperValues values{};
        ParsePaperValues(g_PaperBlocks[block], &values);
        return values;
    });
}

HANDLE OpenFileForRead(const wchar_t* path)
{
    if (!named(path))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE CreateNewFileForWrite(const wchar_t* path)
{
    if (!named(path))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

DWORD GetFileSizeOf(HANDLE file) { return GetFileSize(file, nullptr); }

DWORD ReadFileAll(HANDLE file, void* buffer, DWORD size)
{
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, nullptr) && read == size ? size : 0;
}

DWORD WriteFileAll(HANDLE file, const void* buffer, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, buffer, size, &written, nullptr) && written == size ? size : 0;
}

void CloseFile(HANDLE file) { CloseHandle(file); }

TextFileRead ReadTextFile(const wchar_t* path, char* buffer, std::size_t size)
{
    buffer[0] = 0;
    if (!named(path))
        return TextFileRead::missing;
    HANDLE file = OpenFileForRead(path);
    if (file == INVALID_HANDLE_VALUE)
        return missing_file() ? TextFileRead::missing : TextFileRead::unreadable;
    const DWORD n = GetFileSizeOf(file);
    // A text too large for the buffer is read as an empty one.
    const bool fits = n != INVALID_FILE_SIZE && static_cast<std::size_t>(n) < size;
    const bool read = fits && (n == 0 || ReadFileAll(file, buffer, n) == n);
    CloseFile(file);
    buffer[read ? n : 0] = 0;
    return n == INVALID_FILE_SIZE || (fits && !read) ? TextFileRead::unreadable : TextFileRead::read;
}

bool ReplaceFileContents(const wchar_t* path, const char* bytes, std::size_t size)
{
    if (!named(path))
        return false;
    std::wstring fresh;
    HANDLE file = create_temporary(path, fresh);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Flushed before the rename, so that a power loss leaves the old file or
    // the whole new one, never an empty one.
    const bool written = WriteFileAll(file, bytes, static_cast<DWORD>(size)) == size && FlushFileBuffers(file);
    CloseFile(file);
    if (written && MoveFileExW(fresh.c_str(), path, MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileW(fresh.c_str());
    return false;
}
