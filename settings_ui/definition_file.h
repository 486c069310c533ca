// The advanced-definitions file "velkoRZ61M28K.px_": its tag-structured
// text, the forty in-memory paper blocks (twenty papers at 300 and 600 dpi),
// and the functions that search, validate, split, parse, format and address
// them, with the thin file functions.
//
// Every copy into a fixed buffer is bounded: an element that does not fit
// its buffer is not found, so a text with one is invalid.
#pragma once

#include "settings_tables.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Buffer sizes, each with room for the terminating NUL.
constexpr std::size_t kDefinitionTextSize = 40960;
constexpr std::size_t kSectionSize = 8192;
constexpr std::size_t kPaperBlockSize = 8192;
constexpr std::size_t kPaperContentSize = 1008;
constexpr std::size_t kValueSize = 100;
constexpr std::size_t kValueLineSize = 1024;
// Two blocks, one per resolution, for each paper of the colour list and then
// of the monochrome list.
constexpr int kPaperCount = kColorPapers + kMonoPapers;
constexpr int kPaperBlockCount = 2 * kPaperCount;
constexpr std::size_t kPathSize = 1024;

extern const wchar_t kDefinitionFileName[];  // "velkoRZ61M28K.px_"

// Process-wide state of the one open settings dialog.
extern wchar_t g_szTempFolder[kPathSize];
extern wchar_t g_szDefinitionFilePath[kPathSize];
extern char g_DefinitionText[kDefinitionTextSize];
extern char g_PaperBlocks[kPaperBlockCount][kPaperBlockSize];

// The content range of the first `open` ... `close` element at or after
// `start` within text[0, length): 0 and [*begin, *end), or -1.
int FindElement(const char* text, std::size_t length, const char* open, const char* close, std::size_t start,
                std::size_t* begin, std::size_t* end);
// As FindElement, and copies the content with a NUL into out[0, out_size);
// -1 too when the content does not fit.
int GetElement(const char* text, std::size_t length, const char* open, const char* close, std::size_t start, char* out,
               std::size_t out_size);

// 1 for a valid advanced-definitions text (NUL-terminated within
// kDefinitionTextSize), else 0.
int ValidateDefinitionText(const char* text);
// 1 when paper NN (index + 1 in colour, index + 13 without, with the
// twelve colour papers) is in the section with all ten value elements.
int ValidatePaperBlock(const char* section, int index, int colour, PaperValues* values);
// 0 and the paper's content in the block, or -1.
int ReadPaperBlock(const char* text, const char* paper, const char* section, char* block);
// Splits a text into all forty blocks (blocks it lacks are left empty).
void SplitPaperBlocks(const char* text);
// 1 when all ten elements were found; 0 at the first missing one, the
// values before it already written.
int ParsePaperValues(const char* block, PaperValues* values);
// The bare value line, bounded by out_size.
void FormatPaperValues(char* out, std::size_t out_size, const PaperValues& values);

// The block of a paper, or null: no block with the cartridge option, for
// an index outside its list, or a resolution other than 300 or 600 dpi.
char* GetPaperBlock(float dpi, int pk, int index, int colour);
// Loading or storing a paper without a block does nothing (load answers 0).
int LoadPaperSettings(int index, float dpi, int pk, PaperValues* values, int colour);
void StorePaperSettings(int index, float dpi, int pk, const PaperValues& values, int colour);

// Composes the whole text into g_DefinitionText: every block's values from
// the defaults table, or parsed from the blocks. Answers its length.
std::size_t ComposeDefaultText();
std::size_t ComposeTextFromBlocks();

// Thin file functions; an empty path is refused (INVALID_HANDLE_VALUE).
HANDLE OpenFileForRead(const wchar_t* path);
// Creates a file that does not exist yet; fails on anything standing under
// the name (a link included) rather than opening it.
HANDLE CreateNewFileForWrite(const wchar_t* path);
DWORD GetFileSizeOf(HANDLE file);
DWORD ReadFileAll(HANDLE file, void* buffer, DWORD size);
DWORD WriteFileAll(HANDLE file, const void* buffer, DWORD size);
void CloseFile(HANDLE file);

enum class TextFileRead {
    read,        // the text is in the buffer
    missing,     // nothing stands under the name (or there is no name)
    unreadable,  // not a regular file, not ours to read, or a failed read
};
// Reads a whole file into a buffer of `size` bytes and terminates it. A
// file that does not fit with its NUL is read as an empty text, which no
// validation accepts; any other failure leaves the buffer empty too.
TextFileRead ReadTextFile(const wchar_t* path, char* buffer, std::size_t size);
// Writes the bytes to a temporary created exclusively beside `path`,
// flushes it to the disk and renames it over `path`; on failure the old
// file stays whole, no temporary is left and false is answered. An empty
// path is refused.
bool ReplaceFileContents(const wchar_t* path, const char* bytes, std::size_t size);
