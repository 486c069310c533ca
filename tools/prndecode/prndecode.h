// Decoder of the printer data stream that X_RMOD01.DLL writes
// (docs/printer-data-stream.md): the job and page headers as records of
// fields, the bands back into pages of RGB pixels, and PNG pictures of them.
// Every length and count is checked against the end of the input; a stream
// that breaks a rule of the format is refused whole. A stream in a file is
// read block by block and its pages written to PNG row by row, so that a
// page of any size needs no more memory than a band.
#ifndef VELKO_PRNDECODE_H
#define VELKO_PRNDECODE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prndecode {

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

constexpr uint32_t kMaxWidth = 1u << 20;
constexpr uint32_t kMaxBandRows = 64;
// No valid block is longer: a band of 64 rows coded one pixel a piece (a
// job header, with every record once, stays far below).
constexpr uint64_t kMaxBlockBytes = 12 + uint64_t{kMaxBandRows} * 4 * kMaxWidth;

// Decodes a whole stream into `jobs`; false with `error` set when the input
// is not a complete, well-formed stream.
bool decode(const uint8_t* data, size_t size, std::vector<Job>& jobs, DecodeError& error);

// The same checks over a stream file, read one block at a time; the pages
// come without their pixels (see write_png below).
bool decode_file(const std::string& path, std::vector<Job>& jobs, DecodeError& error);

// Appends the pixels of one run-length coded row of `width` pixels that
// starts at data[offset] and ends before data[end]; advances offset past
// it. False (and nothing appended) when the row does not fit.
bool decode_row(const uint8_t* data, size_t end, size_t& offset, uint32_t width, std::vector<uint8_t>& rgb);

// Writes the page as an 8-bit RGB PNG; false with a message on failure.
bool write_png(const Page& page, const std::string& path, std::string& error);

// Writes a page that decode_file found in the stream file, decoding its
// bands again one at a time and handing the PNG each row as it comes.
bool write_png(const std::string& stream_path, const Page& page, const std::string& path, std::string& error);

// An 8-bit RGB PNG written row by row.
class PngRows {
public:
    PngRows() = default;
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    bool open(const std::string& path, uint32_t width, uint32_t rows, std::string& error);
    // `rgb` holds one row of `width` pixels.
    bool row(const uint8_t* rgb, std::string& error);
    // After the last row; false when the picture did not reach the file whole.
    bool finish(std::string& error);

    struct State;  // libpng's side, opaque

private:
    State* state_ = nullptr;
};

}  // namespace prndecode

#endif
