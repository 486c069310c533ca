// The stream's blocks as the decoder and the PNG writer read them: the
// 8-byte block header (a 4-letter tag and a little-endian payload length)
// checked by one rule, little-endian values read within a payload, and a
// stream file or pipe read one block at a time.
#ifndef VELKO_PRNDECODE_BLOCKS_H
#define VELKO_PRNDECODE_BLOCKS_H

#include <safeio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prndecode {

constexpr size_t kBlockHeaderBytes = 8;

// The payload length of the block whose header is `header`, when `left`
// bytes follow the header; nullptr, or what is wrong with the block.
const char* block_length(const uint8_t* header, uint64_t left, uint32_t& length);

extern const char kHeaderCutShort[];
extern const char kLongerThanTheStream[];
extern const char kCannotBeRead[];
// Said, without an offset, of an input whose first bytes are no block of
// the stream (a text, a picture).
extern const char kNotPrinterData[];

// Whether the first `count` bytes of an input can begin a block of the
// stream: its tag, or as much of it as there is.
bool begins_as_a_stream(const uint8_t* bytes, size_t count);

// Reads little-endian values within [offset, end); every read checks that
// the bytes are there.
class Reader {
public:
    Reader(const uint8_t* data, size_t begin, size_t end) : data_(data), offset_(begin), end_(end) {}

    size_t offset() const { return offset_; }
    size_t left() const { return end_ - offset_; }
    bool at_end() const { return offset_ == end_; }

    bool u8(uint8_t& v)
    {
        if (left() < 1)
            return false;
        v = data_[offset_++];
        return true;
    }
    bool u16(uint16_t& v)
    {
        if (left() < 2)
            return false;
        v = static_cast<uint16_t>(data_[offset_] | data_[offset_ + 1] << 8);
        offset_ += 2;
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (left() < 4)
            return false;
        v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | data_[offset_ + i];
        offset_ += 4;
        return true;
    }
    bool bytes(size_t count, std::string& out)
    {
        if (left() < count)
            return false;
        out.assign(reinterpret_cast<const char*>(data_ + offset_), count);
        offset_ += count;
        return true;
    }

private:
    const uint8_t* data_;
    size_t offset_;
    size_t end_;
};

// A stream read block by block; the buffer holds one payload. A regular
// file's size is known, so a block longer than the file is refused before
// its payload is read; a pipe's end is found by reading.
class BlockFile {
public:
    // A regular file, which can be read again from any block; false with
    // `error` ("PATH: reason").
    bool open(const std::string& path, std::string& error);
    // The input's blocks from where it stands: a regular file or a stream.
    explicit BlockFile(safeio::Input_File& input);
    BlockFile() = default;
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    uint64_t offset() const { return offset_; }
    // The next block: true with its tag and payload; false at the end of the
    // stream (`message` null) or at a fault (`message` says it, at the
    // block's offset).
    bool next(char (&tag)[4], std::vector<uint8_t>& payload, const char*& message);
    bool seek(uint64_t offset);

private:
    // The bytes read: fewer than `count` at the end, -1 on a failure.
    long long read(uint8_t* to, size_t count);

    safeio::Input_File own_;
    safeio::Input_File* input_ = nullptr;
    int64_t size_ = -1;  // -1: a stream, whose end comes when it comes
    uint64_t offset_ = 0;
};

}  // namespace prndecode

#endif
