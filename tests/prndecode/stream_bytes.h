// Streams written byte by byte from the format's description, for the
// decoder's tests: no encoder of the module's is involved.
#ifndef VELKO_TESTS_PRNDECODE_STREAM_BYTES_H
#define VELKO_TESTS_PRNDECODE_STREAM_BYTES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace prndecode_test {

class Bytes {
public:
    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(std::initializer_list<uint8_t> bytes)
    {
        data.insert(data.end(), bytes);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    // A block: four tag letters, the payload's length, the payload.
    Bytes& block(const char* tag, const Bytes& payload)
    {
        data.insert(data.end(), tag, tag + 4);
        u32(static_cast<uint32_t>(payload.data.size()));
        return append(payload);
    }
    // Fields of a record section.
    Bytes& number(uint8_t offset, int32_t value) { return u8(offset).u8(0).u32(static_cast<uint32_t>(value)); }
    Bytes& text(uint8_t offset, const std::string& s)
    {
        u8(offset).u8(1).u16(static_cast<uint16_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& null(uint8_t offset) { return u8(offset).u8(2); }
    Bytes& pointer(uint8_t offset) { return u8(offset).u8(3); }

    std::vector<uint8_t> data;
};

// Pieces of a small valid stream: a job of one page, 2 x 3 pixels in one
// band (row 0: red red blue, row 1: three white).
Bytes job_header();
Bytes page_header();
Bytes band(uint32_t top, uint32_t rows, uint32_t width, const Bytes& coded_rows);
Bytes two_rows();  // the coded rows of the page above
Bytes page_trailer(uint32_t cancelled, uint32_t rows, uint32_t bands);
Bytes job_trailer(uint32_t pages);
Bytes small_job();

}  // namespace prndecode_test

#endif
