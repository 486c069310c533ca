// Decoder of the printer data stream that X_RMOD01.DLL writes
// (docs/printer-data-stream.md): the job and page headers as records of
// fields, the bands back into pages of RGB pixels, and PNG pictures of them.
// Every length and count is checked against the end of the input; a stream
// that breaks a rule of the format is refused whole. A stream in a file is
// read block by block and its pages written to PNG row by row, so that a
// page of any size needs no more memory than a band. A picture replaces
// the file it is written to only when it is whole.
#ifndef VELKO_PRNDECODE_H
#define VELKO_PRNDECODE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace safeio {
class Input_File;
}

namespace prndecode {

// The most copies a plot makes (plothost's --copies), so the most jobs a
// stream of one plot holds: copies are 1 to this.
inline constexpr int kMaxCopies = 999;

enum class FieldKind : uint8_t { Number = 0, Bytes = 1, Null = 2, Pointer = 3 };

struct Field {
    uint8_t offset = 0;  // the field's offset in the record's 32-bit layout
    FieldKind kind = FieldKind::Number;
    int32_t number = 0;  // Number
    std::string bytes;   // Bytes: a text without its terminator, or a block
};

enum RecordId : uint8_t {
    kJobSettings = 1,
    kBorderlessSettings = 2,
    kInkDensitySettings = 3,
    kJobInfo = 4,
    kModulePaths = 5,
    kPageSettings = 6,
};

struct Record {
    uint8_t id = 0;
    std::vector<Field> fields;  // in increasing offset order

    const Field* field(uint8_t offset) const;
    // The value of a Number field; nothing when the field is absent or of
    // another kind.
    std::optional<int32_t> number(uint8_t offset) const;
    std::optional<std::string> bytes(uint8_t offset) const;
};

struct Band {
    uint32_t top = 0;
    uint32_t rows = 0;
};

struct Page {
    Record settings;
    uint32_t width = 0;  // 0 while the page has no band
    uint32_t rows = 0;
    std::vector<uint8_t> rgb;  // rows x width pixels of red, green, blue
    // The page's colours as 0xRRGGBB in the order they first came, when
    // there are no more than 256; empty when there are more. A picture of
    // few colours is written with a palette: far fewer bytes to compress.
    std::vector<uint32_t> palette;
    std::vector<Band> bands;
    uint64_t first_band = 0;  // where the first band's block lies in the input
    int32_t cancelled = 0;    // the page trailer's flag
};

// One job of the stream; a plot of several copies holds one job per copy.
struct Job {
    uint16_t format = 0;
    std::vector<Record> records;  // Job_Settings first, Module_Paths last
    std::vector<Page> pages;

    const Record* record(uint8_t id) const;
};

struct DecodeError {
    uint64_t offset = 0;  // where in the input the fault lies
    std::string message;
};

// "offset N: message", as a decoding error is shown to the user; an input
// that is no printer data at all is said to be so, without an offset.
std::string describe(const DecodeError& error);

constexpr uint32_t kMaxWidth = 1u << 20;
constexpr uint32_t kMaxBandRows = 64;
// No valid block is longer: a band of 64 rows coded one pixel a piece (a
// job header, with every record once, stays far below).
constexpr uint64_t kMaxBlockBytes = 12 + uint64_t{kMaxBandRows} * 4 * kMaxWidth;

// Decodes a whole stream into `jobs`; false with `error` set when the input
// is not a complete, well-formed stream.
bool decode(const uint8_t* data, size_t size, std::vector<Job>& jobs, DecodeError& error);

// The same checks over a stream file (a regular file, which write_png can
// read again), read one block at a time; the pages come without their
// pixels (see write_png below).
bool decode_file(const std::string& path, std::vector<Job>& jobs, DecodeError& error);

// Sees every block as it is read, with its offset in the input: false,
// with `error` set, stops the decoding.
using Keep =
    std::function<bool(const char (&tag)[4], const std::vector<uint8_t>& payload, uint64_t offset, DecodeError& error)>;

// The same over an input already open: a regular file or a stream (a pipe
// or a device), read once from where it stands; `keep` can copy a stream
// that write_png will need to read again.
bool decode_input(safeio::Input_File& input, std::vector<Job>& jobs, DecodeError& error, const Keep& keep = nullptr);

// Appends the pixels of one run-length coded row of `width` pixels that
// starts at data[offset] and ends before data[end]; advances offset past
// it. False (and nothing appended) when the row does not fit.
bool decode_row(const uint8_t* data, size_t end, size_t& offset, uint32_t width, std::vector<uint8_t>& rgb);

// Writes the page as a PNG (with the page's palette when it has one, else
// 8-bit RGB) that replaces the file at `path` when whole, or is written in
// place on a pipe or a device; false with a message on failure, which
// names the picture's file when the fault lies there ("PATH: reason").
bool write_png(const Page& page, const std::string& path, std::string& error);

// Told the rows written so far and the page's rows after every band, so
// that a long picture can show how far it got.
using Progress = std::function<void(uint32_t rows_done, uint32_t rows)>;

// False, saying so in `error`, when a picture at `png_path` would replace
// the stream file at `stream_path`: one file, however named (the same
// name, another path, a hard or a symbolic link).
bool check_picture_path(const std::string& stream_path, const std::string& png_path, std::string& error);

// Writes a page that decode_file found in the stream file, decoding its
// bands again one at a time and handing the PNG each row as it comes; the
// picture replaces the file at `png_path` when whole, and never the stream
// file itself. Every message names the file it concerns ("PATH: reason").
bool write_png(const std::string& stream_path, const Page& page, const std::string& png_path, std::string& error,
               const Progress& progress = nullptr);

// A PNG written row by row: 8-bit RGB, or indices into `palette` (colours
// as 0xRRGGBB, 1 to 256 of them) at the fewest bits that hold them. The
// compression suits plots, which are mostly flat colour: run-length
// matches only, after the filter that takes each row from the one above.
class PngRows {
public:
    PngRows() = default;
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // The picture goes to a temporary file beside `path` (in place on a
    // pipe or a device), which finish() puts in its place; a picture left
    // unfinished leaves the old file as it was.
    bool open(const std::string& path, uint32_t width, uint32_t rows, std::string& error,
              const std::vector<uint32_t>& palette = {});
    // `rgb` holds one row of `width` pixels; with a palette, a colour
    // outside it fails the picture.
    bool row(const uint8_t* rgb, std::string& error);
    // One run-length coded row from data[offset] (as decode_row takes it)
    // straight into the picture, without a row of RGB pixels between when
    // there is a palette; advances offset past it. Unfit: the code does not
    // make `width` pixels, or has a colour outside the palette; Failed: the
    // picture failed, with `error` set.
    enum class CodedRow { Written, Unfit, Failed };
    CodedRow coded_row(const uint8_t* data, size_t end, size_t& offset, std::string& error);
    // After the last row; false when the picture did not reach its place
    // whole.
    bool finish(std::string& error);

    struct State;  // libpng's side, opaque

private:
    State* state_ = nullptr;
};

}  // namespace prndecode

#endif
