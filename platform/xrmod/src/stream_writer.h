// Builds the printer data stream of one module call: blocks with a tag and
// a length, the record sections of the headers and the run-length coded
// band rows (docs/printer-data-stream.md). The bytes collect here and leave
// through the write callback when the call has succeeded.
#ifndef VELKO_XRMOD_STREAM_WRITER_H
#define VELKO_XRMOD_STREAM_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xrmod {

// Field kinds of a record section.
enum class FieldCode : uint8_t { Number = 0, Bytes = 1, Null = 2, Pointer = 3 };

// Appends the run-length code of one row of 4-byte pixels (red, green,
// blue, unused); runs never reach past the row.
void encode_row(const uint8_t* pixels, uint32_t width, std::vector<uint8_t>& out);

// encode_row for many rows, keeping its working memory from row to row.
class Row_Encoder {
public:
    void encode(const uint8_t* pixels, uint32_t width, std::vector<uint8_t>& out);

private:
    std::vector<uint64_t> changes_;
    std::vector<uint8_t> code_;
};

class StreamWriter {
public:
    void begin_block(const char (&tag)[5]);
    void end_block();

    void u8(uint8_t value) { bytes_.push_back(value); }
    void u16(uint16_t value);
    void u32(uint32_t value);

    // A record section: its id and how many fields follow.
    void begin_record(uint8_t id, uint8_t fields)
    {
        u8(id);
        u8(fields);
    }
    void number(uint8_t wire, int32_t value);
    void bytes(uint8_t wire, const void* data, size_t count);
    void null_pointer(uint8_t wire);
    void pointer(uint8_t wire);

    void row(const uint8_t* pixels, uint32_t width) { rows_.encode(pixels, width, bytes_); }

    const std::vector<uint8_t>& data() const { return bytes_; }
    void clear() { bytes_.clear(); }

private:
    std::vector<uint8_t> bytes_;
    size_t block_start_ = 0;
    Row_Encoder rows_;
};

}  // namespace xrmod

#endif
