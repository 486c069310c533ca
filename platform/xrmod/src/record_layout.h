// The module's view of the records the device hands it: each record is its
// fields in order, each field named by its offset in the 32-bit layout (the
// offset the stream carries too). Where a field lies in this build follows
// from the order and natural alignment, so pointers of 8 bytes move every
// later field; the 32-bit offsets are checked against the same walk with
// 4-byte pointers at compile time.
#ifndef VELKO_XRMOD_RECORD_LAYOUT_H
#define VELKO_XRMOD_RECORD_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace xrmod {

enum class Kind : uint8_t { U16, I32, Ptr };

struct FieldRow {
    uint8_t wire;  // offset in the 32-bit layout
    Kind kind;
};

constexpr size_t kPointerBytes = sizeof(void*);

constexpr size_t field_bytes(Kind kind, size_t pointer_bytes)
{
    return kind == Kind::U16 ? 2 : kind == Kind::I32 ? 4 : pointer_bytes;
}

// Offset of field `index`, or the record's size when index is the count.
template <size_t N>
constexpr size_t layout_offset(const FieldRow (&rows)[N], size_t index, size_t pointer_bytes)
{
    size_t at = 0;
    size_t widest = 1;
    for (size_t i = 0; i < N && i <= index; ++i) {
        const size_t bytes = field_bytes(rows[i].kind, pointer_bytes);
        at = (at + bytes - 1) / bytes * bytes;
        if (i == index)
            return at;
        at += bytes;
        if (bytes > widest)
            widest = bytes;
    }
    return (at + widest - 1) / widest * widest;
}

template <size_t N>
constexpr bool matches_32bit_layout(const FieldRow (&rows)[N], size_t size32)
{
    for (size_t i = 0; i < N; ++i)
        if (layout_offset(rows, i, 4) != rows[i].wire)
            return false;
    return layout_offset(rows, N, 4) == size32;
}

// clang-format off
constexpr FieldRow kJobSettings[] = {
    {0x00, Kind::U16}, {0x04, Kind::I32}, {0x08, Kind::I32}, {0x0C, Kind::I32},
    {0x10, Kind::I32}, {0x14, Kind::I32}, {0x18, Kind::I32}, {0x1C, Kind::I32},
    {0x20, Kind::I32}, {0x24, Kind::I32}, {0x28, Kind::I32}, {0x2C, Kind::I32},
    {0x30, Kind::I32}, {0x34, Kind::I32}, {0x38, Kind::I32}, {0x3C, Kind::I32},
    {0x40, Kind::I32}, {0x44, Kind::I32}, {0x48, Kind::I32}, {0x4C, Kind::I32},
    {0x50, Kind::I32}, {0x54, Kind::I32}, {0x58, Kind::I32}, {0x5C, Kind::U16},
    {0x60, Kind::I32}, {0x64, Kind::I32}, {0x68, Kind::Ptr}, {0x6C, Kind::I32},
    {0x70, Kind::I32}, {0x74, Kind::Ptr}, {0x78, Kind::Ptr}, {0x7C, Kind::I32},
    {0x80, Kind::I32}, {0x84, Kind::I32}, {0x88, Kind::I32}, {0x8C, Kind::Ptr},
};
// clang-format on
static_assert(matches_32bit_layout(kJobSettings, 144), "Job_Settings");

constexpr FieldRow kBorderless[] = {
    {0x00, Kind::I32},
    {0x04, Kind::I32},
    {0x08, Kind::I32},
};
static_assert(matches_32bit_layout(kBorderless, 12), "Borderless_Settings");

// clang-format off
constexpr FieldRow kInkDensity[] = {
    {0x00, Kind::U16}, {0x04, Kind::I32}, {0x08, Kind::I32}, {0x0C, Kind::I32},
    {0x10, Kind::I32}, {0x14, Kind::I32}, {0x18, Kind::I32}, {0x1C, Kind::I32},
    {0x20, Kind::I32}, {0x24, Kind::I32}, {0x28, Kind::I32}, {0x2C, Kind::I32},
    {0x30, Kind::I32}, {0x34, Kind::I32}, {0x38, Kind::I32}, {0x3C, Kind::I32},
    {0x40, Kind::I32}, {0x44, Kind::I32}, {0x48, Kind::I32}, {0x4C, Kind::I32},
    {0x50, Kind::I32}, {0x54, Kind::I32}, {0x58, Kind::I32}, {0x5C, Kind::I32},
    {0x60, Kind::I32}, {0x64, Kind::I32}, {0x68, Kind::I32}, {0x6C, Kind::I32},
    {0x70, Kind::I32}, {0x74, Kind::I32},
};
// clang-format on
static_assert(matches_32bit_layout(kInkDensity, 120), "Ink_Density_Settings");

// Text pointers at 0x0C ... 0x34, each followed by its length.
// clang-format off
constexpr FieldRow kJobInfo[] = {
    {0x00, Kind::U16}, {0x04, Kind::I32}, {0x08, Kind::I32}, {0x0C, Kind::Ptr},
    {0x10, Kind::I32}, {0x14, Kind::Ptr}, {0x18, Kind::I32}, {0x1C, Kind::Ptr},
    {0x20, Kind::I32}, {0x24, Kind::Ptr}, {0x28, Kind::I32}, {0x2C, Kind::Ptr},
    {0x30, Kind::I32}, {0x34, Kind::Ptr}, {0x38, Kind::I32}, {0x3C, Kind::I32},
    {0x40, Kind::I32}, {0x44, Kind::I32}, {0x48, Kind::I32}, {0x4C, Kind::I32},
};
// clang-format on
static_assert(matches_32bit_layout(kJobInfo, 80), "Job_Info");

// 0x10 is the write callback; 0x14 is a 32-bit word that must be 0.
// clang-format off
constexpr FieldRow kModulePaths[] = {
    {0x00, Kind::Ptr}, {0x04, Kind::Ptr}, {0x08, Kind::Ptr},
    {0x0C, Kind::I32}, {0x10, Kind::Ptr}, {0x14, Kind::I32},
};
// clang-format on
static_assert(matches_32bit_layout(kModulePaths, 24), "Module_Paths");

// clang-format off
constexpr FieldRow kPageSettings[] = {
    {0x00, Kind::U16}, {0x04, Kind::I32}, {0x08, Kind::I32}, {0x0C, Kind::I32},
    {0x10, Kind::I32}, {0x14, Kind::I32}, {0x18, Kind::I32}, {0x1C, Kind::I32},
    {0x20, Kind::I32}, {0x24, Kind::I32}, {0x28, Kind::I32}, {0x2C, Kind::I32},
    {0x30, Kind::I32}, {0x34, Kind::I32}, {0x38, Kind::I32}, {0x3C, Kind::Ptr},
    {0x40, Kind::I32}, {0x44, Kind::I32},
};
// clang-format on
static_assert(matches_32bit_layout(kPageSettings, 72), "Page_Settings");

// Band records; Band_Buffer is the row stride, then the first pixel.
constexpr FieldRow kBandRect[] = {
    {0x00, Kind::I32},
    {0x04, Kind::I32},
    {0x08, Kind::I32},
    {0x0C, Kind::I32},
};
constexpr FieldRow kBandBuffer[] = {{0x00, Kind::I32}, {0x04, Kind::Ptr}};
static_assert(matches_32bit_layout(kBandBuffer, 8), "Band_Buffer");
constexpr FieldRow kBandReserved[] = {{0x00, Kind::I32}, {0x04, Kind::I32}, {0x08, Kind::I32}};
constexpr FieldRow kTerminateInfo[] = {{0x00, Kind::U16}, {0x04, Kind::I32}};
static_assert(matches_32bit_layout(kTerminateInfo, 8), "Terminate_Info");

// Where the field with 32-bit offset `wire` lies in this build; a wire
// offset the record does not have fails to compile where it is constant.
template <size_t N>
constexpr size_t at(const FieldRow (&rows)[N], uint8_t wire)
{
    for (size_t i = 0; i < N; ++i)
        if (rows[i].wire == wire)
            return layout_offset(rows, i, kPointerBytes);
    throw "no field at this offset";
}

}  // namespace xrmod

#endif
