// The test's own layout of the module records, written out by hand for
// both pointer widths, and a full set of records for one job.
#include "record_bytes.h"

#include <cstring>

namespace xrmod_test {

namespace {

// One number field. `wire` is its 32-bit offset and the key the decoded record uses; `narrow` and
// `wide` are its offsets with 4-byte and 8-byte pointers; `u16` marks a 16-bit field.
struct Slot {
    uint8_t wire;
    size_t narrow, wide;
    bool u16;
};

// clang-format off
static const Slot kJobSettingsNumbers[] = {
    {0x00, 0x00, 0x00, true},  {0x04, 0x04, 0x04, false}, {0x08, 0x08, 0x08, false},
    {0x0C, 0x0C, 0x0C, false}, {0x10, 0x10, 0x10, false}, {0x14, 0x14, 0x14, false},
    {0x18, 0x18, 0x18, false}, {0x1C, 0x1C, 0x1C, false}, {0x20, 0x20, 0x20, false},
    {0x24, 0x24, 0x24, false}, {0x28, 0x28, 0x28, false}, {0x2C, 0x2C, 0x2C, false},
    {0x30, 0x30, 0x30, false}, {0x34, 0x34, 0x34, false}, {0x38, 0x38, 0x38, false},
    {0x3C, 0x3C, 0x3C, false}, {0x40, 0x40, 0x40, false}, {0x44, 0x44, 0x44, false},
    {0x48, 0x48, 0x48, false}, {0x4C, 0x4C, 0x4C, false}, {0x50, 0x50, 0x50, false},
    {0x54, 0x54, 0x54, false}, {0x58, 0x58, 0x58, false}, {0x5C, 0x5C, 0x5C, true},
    {0x60, 0x60, 0x60, false}, {0x64, 0x64, 0x64, false}, {0x6C, 0x6C, 0x70, false},
    {0x70, 0x70, 0x74, false}, {0x7C, 0x7C, 0x88, false}, {0x80, 0x80, 0x8C, false},
    {0x84, 0x84, 0x90, false}, {0x88, 0x88, 0x94, false},
};
// clang-format on

// clang-format off
static const Slot kJobInfoNumbers[] = {
    {0x00, 0x00, 0x00, true},  {0x04, 0x04, 0x04, false}, {0x08, 0x08, 0x08, false},
    {0x3C, 0x3C, 0x6C, false}, {0x40, 0x40, 0x70, false}, {0x44, 0x44, 0x74, false},
    {0x48, 0x48, 0x78, false}, {0x4C, 0x4C, 0x7C, false},
};
// clang-format on

// clang-format off
static const Slot kPageSettingsNumbers[] = {
    {0x00, 0x00, 0x00, true},  {0x04, 0x04, 0x04, false}, {0x08, 0x08, 0x08, false},
    {0x0C, 0x0C, 0x0C, false}, {0x10, 0x10, 0x10, false}, {0x14, 0x14, 0x14, false},
    {0x18, 0x18, 0x18, false}, {0x1C, 0x1C, 0x1C, false}, {0x20, 0x20, 0x20, false},
    {0x24, 0x24, 0x24, false}, {0x28, 0x28, 0x28, false}, {0x2C, 0x2C, 0x2C, false},
    {0x30, 0x30, 0x30, false}, {0x34, 0x34, 0x34, false}, {0x38, 0x38, 0x38, false},
    {0x40, 0x40, 0x48, false}, {0x44, 0x44, 0x4C, false},
};
// clang-format on

// Version in the first field, 0xFFFF in another 16-bit one, base + offset
// in every other one.
template <size_t N>
std::vector<NumberField> numbers(const Slot (&slots)[N], int32_t version, int32_t base)
{
    // With version 8 and base 0x1000, field 0x00 gets 8, field 0x04 gets 0x1004, and the 16-bit
    // field 0x5C gets 0xFFFF.
    std::vector<NumberField> fields;
    for (const Slot& s : slots)
        fields.push_back({s.wire, off(s.narrow, s.wide), s.u16,
                          s.wire == 0 ? version
                          : s.u16     ? 0xFFFF
                                      : base + s.wire});
    return fields;
}

// Each field is written at this build's offset. Bytes::store throws when a field lies past the
// record end, so a record sized too small shows at once.
void put(Bytes& record, const std::vector<NumberField>& fields)
{
    for (const NumberField& f : fields) {
        if (f.u16)
            record.u16(f.at, static_cast<uint16_t>(f.value));
        else
            record.i32(f.at, f.value);
    }
}

}  // namespace

// A pointer slot and a length slot for each Job_Info text. With 8-byte pointers, the pointers lie
// 16 bytes apart from 0x10, each followed by its length 8 bytes on.
const TextSlot kJobInfoTexts[6] = {
    {0x0C, off(0x0C, 0x10), off(0x10, 0x18)}, {0x14, off(0x14, 0x20), off(0x18, 0x28)},
    {0x1C, off(0x1C, 0x30), off(0x20, 0x38)}, {0x24, off(0x24, 0x40), off(0x28, 0x48)},
    {0x2C, off(0x2C, 0x50), off(0x30, 0x58)}, {0x34, off(0x34, 0x60), off(0x38, 0x68)},
};

void Bytes::store(size_t at, const void* value, size_t size)
{
    // at() checks the last byte before memcpy, so a store that does not fit writes nothing.
    static_cast<void>(data_.at(at + size - 1));  // throws past the end
    std::memcpy(data_.data() + at, value, size);
}

Bytes& Bytes::u16(size_t at, uint16_t value)
{
    store(at, &value, sizeof value);
    return *this;
}

Bytes& Bytes::i32(size_t at, int32_t value)
{
    store(at, &value, sizeof value);
    return *this;
}

// Stores the pointer value itself, 4 or 8 bytes according to the build.
Bytes& Bytes::ptr(size_t at, const void* value)
{
    store(at, &value, sizeof value);
    return *this;
}

// Record sizes come from off(), so each Bytes matches this build's layout. The body writes the
// numbers first and calls link() last, once every string and record it points to exists.
JobRecords::JobRecords(WriteCallback write_)
    : job_numbers(numbers(kJobSettingsNumbers, 8, 0x1000)),
      info_numbers(numbers(kJobInfoNumbers, 6, 0x3000)),
      page_numbers(numbers(kPageSettingsNumbers, 3, 0x4000)),
      job_settings(off(144, 160)),
      borderless(12),
      ink(120),
      info(off(80, 128)),
      paths(off(24, 48)),
      page(off(72, 80)),
      module_path("Z:\\opt\\host\\drv\\X_RMOD01.DLL"),
      path02("Z:\\opt\\host\\drv\\X_RMOD02.DLL"),
      path03("Z:\\opt\\host\\drv\\X_RMOD03.DLL"),
      folder("Z:\\opt\\host\\drv\\"),
      user("plot user"),
      job_name("Gr\xC3\xBCndriss A1"),
      computer("VELKO-WS"),
      driver("VELKO HDI 1.00"),
      os("WinNT.6.1"),
      hc_block(256),
      write(write_)
{
    // Ink_Density_Settings has no pointers: the same offsets in both builds.
    ink_numbers.push_back({0x00, 0, true, 8});
    // Fields 0x04 to 0x74 make 29 fields; with 0x00 that is 30, ending exactly at the record's 120
    // bytes. Each value is 0x2000 plus its offset.
    for (uint8_t wire = 0x04; wire < 0x78; wire += 4)
        ink_numbers.push_back({wire, wire, false, 0x2000 + wire});
    // A pattern of i * 7 + 1, wrapping at 256, that the stream test compares byte for byte.
    for (size_t i = 0; i < hc_block.size(); ++i)
        hc_block[i] = static_cast<uint8_t>(i * 7 + 1);
    put(job_settings, job_numbers);
    put(ink, ink_numbers);
    put(info, info_numbers);
    put(page, page_numbers);
    borderless.i32(0, 0x00020001);
    paths.i32(off(0x0C, 0x18), 1);
    link();
}

void JobRecords::link()
{
    // With with_borderless false the slot is null; the stream test then expects a Null field and
    // no Borderless record.
    job_settings.ptr(0x68, with_borderless ? borderless.data() : nullptr);
    job_settings.ptr(off(0x74, 0x78), ink.data());
    job_settings.ptr(off(0x78, 0x80), info.data());
    job_settings.ptr(off(0x8C, 0x98), module_path.c_str());
    // The null fourth entry leaves text slot 0x24 null with length 0.
    const std::string* texts[6] = {&user, &job_name, &computer, nullptr, &driver, &os};
    for (int i = 0; i < 6; ++i) {
        info.ptr(kJobInfoTexts[i].pointer_at, texts[i] ? texts[i]->c_str() : nullptr);
        info.i32(kJobInfoTexts[i].length_at, texts[i] ? static_cast<int32_t>(texts[i]->size()) : 0);
    }
    // A one-folder list, ended by a null entry.
    folder_list[0] = folder.c_str();
    folder_list[1] = nullptr;
    paths.ptr(0x00, path02.c_str());
    paths.ptr(off(0x04, 0x08), path03.c_str());
    paths.ptr(off(0x08, 0x10), folder_list);
    // ptr() takes only data pointers, so the callback pointer is copied in as raw bytes of its own
    // size.
    paths.store(off(0x10, 0x20), &write, sizeof write);
    paths.i32(off(0x14, 0x28), 0);
    // With with_hc false the slot is null, which the stream test expects to decode as a Null
    // field.
    page.ptr(off(0x3C, 0x40), with_hc ? hc_block.data() : nullptr);
}

}  // namespace xrmod_test
