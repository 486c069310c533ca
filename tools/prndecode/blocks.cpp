// The block header's one rule and a stream read block by block.
#include "blocks.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "prndecode.h"

namespace prndecode {

const char kHeaderCutShort[] = "block header cut short";
const char kLongerThanTheStream[] = "block longer than the stream";
const char kCannotBeRead[] = "the file cannot be read";
const char kNotPrinterData[] = "is not printer data";

// Only the first min(count, 4) bytes are compared, so a two-byte input "XP" passes as the start of
// XPAG; a count of 0 matches the first tag.
bool begins_as_a_stream(const uint8_t* bytes, size_t count)
{
    for (const char* tag : {"XJOB", "XPAG", "XBND", "XEOP", "XEOJ"})
        if (std::memcmp(bytes, tag, count < 4 ? count : 4) == 0)
            return true;
    return false;
}

const char* block_length(const uint8_t* header, uint64_t left, uint32_t& length)
{
    // Bytes 4 to 7 hold the length little-endian: 10 00 00 00 gives 16.
    length = uint32_t{header[4]} | uint32_t{header[5]} << 8 | uint32_t{header[6]} << 16 | uint32_t{header[7]} << 24;
    // Checked first, so an oversized length is named as such even in a stream, where `left` never
    // limits it.
    if (length > kMaxBlockBytes)
        return "block longer than any block";
    if (length > left)
        return kLongerThanTheStream;
    return nullptr;
}

// A negative size marks the input as a stream with no known end.
BlockFile::BlockFile(safeio::Input_File& input) : input_(&input), size_(input.size()) {}

// Replaces any earlier input with one this object owns, and reads from its start.
bool BlockFile::open(const std::string& path, std::string& error)
{
    if (!own_.open(path, safeio::Kind::file, error))
        return false;
    input_ = &own_;
    size_ = own_.size();
    offset_ = 0;
    return true;
}

bool BlockFile::seek(uint64_t offset)
{
    // A stream cannot seek; an offset equal to the size is allowed, after which next reports the
    // end.
    if (input_ == nullptr || size_ < 0 || offset > static_cast<uint64_t>(size_) ||
        lseek(input_->fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
        return false;
    offset_ = offset;
    return true;
}

long long BlockFile::read(uint8_t* to, size_t count) { return input_->read(to, count); }

bool BlockFile::next(char (&tag)[4], std::vector<uint8_t>& payload, const char*& message)
{
    message = nullptr;
    if (input_ == nullptr) {
        message = kCannotBeRead;
        return false;
    }
    const bool stream = size_ < 0;
    // At the end of a regular file the loop stops with no message.
    if (!stream && offset_ >= static_cast<uint64_t>(size_))
        return false;
    const uint64_t left = stream ? UINT64_MAX : static_cast<uint64_t>(size_) - offset_;
    // Short reads: a stream that ended there, a file that changed.
    uint8_t header[kBlockHeaderBytes];
    // A file never reads past its known end; a stream asks for a whole header.
    const long long got = read(header, left < kBlockHeaderBytes ? static_cast<size_t>(left) : kBlockHeaderBytes);
    // Only the block at offset 0 is checked for a known tag, including after seek(0).
    if (offset_ == 0 && got > 0 && !begins_as_a_stream(header, static_cast<size_t>(got))) {
        message = kNotPrinterData;
        return false;
    }
    // Fewer than eight bytes left after the last block of a file.
    if (left < kBlockHeaderBytes) {
        message = kHeaderCutShort;
        return false;
    }
    if (got != static_cast<long long>(kBlockHeaderBytes)) {
        // A stream that gives nothing at a block's start has ended cleanly.
        if (stream && got == 0)
            return false;  // the end, between two blocks
        // A stream that gives part of a header was cut short; a short read from a file of known
        // size means the read failed or the file changed.
        message = stream && got > 0 ? kHeaderCutShort : kCannotBeRead;
        return false;
    }
    std::memcpy(tag, header, 4);
    uint32_t length = 0;
    // The length is checked against what follows the header, so a file's oversized block is
    // refused before any payload is read.
    if ((message = block_length(header, left - kBlockHeaderBytes, length)) != nullptr)
        return false;
    // What was read before stays allocated: the next band needs as much. A
    // stream's payload takes memory only as its bytes come, however long
    // its header says it is.
    const size_t step = stream ? size_t{1} << 20 : length;
    size_t have = 0;
    do {
        const size_t more = length - have < step ? length - have : step;
        try {
            payload.resize(have + more);
        } catch (const std::bad_alloc&) {
            message = "no memory for a block";
            return false;
        }
        // A zero-length payload reads nothing and still succeeds.
        const long long got_more = more > 0 ? read(payload.data() + have, more) : 0;
        if (got_more != static_cast<long long>(more)) {
            // In a stream, too few bytes means the header's length outran the data; in a file, it
            // means the read failed.
            message = stream && got_more >= 0 ? kLongerThanTheStream : kCannotBeRead;
            return false;
        }
        have += more;
    } while (have < length);
    // Advanced only after a whole block, so on any fault `offset_` still names the failing block's
    // start.
    offset_ += kBlockHeaderBytes + uint64_t{length};
    return true;
}

}  // namespace prndecode
