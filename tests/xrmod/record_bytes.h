// Records for X_RMOD01.DLL built byte by byte, the way a module on the
// other side of the call sees them: offsets written out by hand for 4-byte
// pointers and for 8-byte naturally aligned ones, never taken from a struct.
#ifndef VELKO_TESTS_XRMOD_RECORD_BYTES_H
#define VELKO_TESTS_XRMOD_RECORD_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xrmod_test {

constexpr bool kWide = sizeof(void*) == 8;

// The offset of a field in this build: its 32-bit offset, or where it moved
// to with 8-byte pointers.
constexpr size_t off(size_t narrow, size_t wide) { return kWide ? wide : narrow; }

class Bytes {
public:
    explicit Bytes(size_t size) : data_(size, 0) {}
    Bytes& u16(size_t at, uint16_t value);
    Bytes& i32(size_t at, int32_t value);
    Bytes& ptr(size_t at, const void* value);
    void store(size_t at, const void* value, size_t size);
    uint8_t* data() { return data_.data(); }
    const uint8_t* data() const { return data_.data(); }
    size_t size() const { return data_.size(); }

private:
    std::vector<uint8_t> data_;
};

using WriteCallback = int (*)(void* context, const void* data, int length);

// A number field of a record: its 32-bit offset, where it lies in this
// build, its width and the value the test puts there.
struct NumberField {
    uint8_t wire;
    size_t at;
    bool u16;
    int32_t value;
};

// Everything InitJob and InitPage are handed, with the texts and paths they
// point to. Number fields carry values that differ from field to field, so
// that a field read from the wrong place shows.
struct JobRecords {
    explicit JobRecords(WriteCallback write);
    JobRecords(const JobRecords&) = delete;
    JobRecords& operator=(const JobRecords&) = delete;

    // Points the record fields at the texts and hanging records again (after
    // a test changed one of them).
    void link();

    std::vector<NumberField> job_numbers, ink_numbers, info_numbers, page_numbers;
    Bytes job_settings, borderless, ink, info, paths, page;
    std::string module_path, path02, path03, folder;
    std::string user, job_name, computer, driver, os;
    std::vector<uint8_t> hc_block;
    const void* folder_list[2];
    WriteCallback write;
    bool with_borderless = true;
    bool with_hc = true;
};

// Where the text pointers and lengths of Job_Info lie.
struct TextSlot {
    uint8_t wire;
    size_t pointer_at, length_at;
};
extern const TextSlot kJobInfoTexts[6];

// Band_Buffer and Terminate_Info fields.
constexpr size_t kBufferStrideAt = 0;
const size_t kBufferPixelsAt = off(0x04, 0x08);
const size_t kBandBufferSize = off(8, 16);

}  // namespace xrmod_test

#endif
