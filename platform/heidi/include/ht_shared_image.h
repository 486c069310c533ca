// Shared images: an image the host shares with a device, either holding
// its pixels itself or, in format 9, served strip by strip by a provider
// through the records below. The records are the host's native structures,
// fields in order; in the 32-bit build their layout is the host's exactly.
#pragma once

#include "ht_object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ISM_Request;
struct ISM_Strip;

using ISM_Strip_Callback = ISM_Strip* (*)(ISM_Request* request, void* user, std::int32_t* cookie);
using ISM_Release_Callback = void (*)(ISM_Strip* strip, void* user, std::int32_t cookie);

struct ISM_Provider {
    std::int32_t reserved0[2];
    std::int32_t x0, y0, x1, y1;  // inclusive bounds
    ISM_Strip_Callback strip;
    ISM_Release_Callback release;
    // Handed on in every request; what they mean is the provider's business.
    std::int32_t passed_value;
    std::int32_t passed_word;  // only the low 16 bits are handed on
    std::uint8_t passed_block[72];
    std::int32_t foreground[3];  // low bytes: red, green, blue
    std::int32_t reserved7c[2];
    std::uint8_t transparent;  // 1: the image has transparent pixels
    std::uint8_t reserved85[3];
    std::int32_t reserved88;
    void* user;
    std::int32_t cookie;
    std::int32_t reserved94;
    std::uint8_t busy;  // set before a strip is asked for, cleared before it is given back
    std::uint8_t reserved99[3];
};

struct ISM_Request {
    std::int32_t x0, first_row, x1, last_row;
    std::int32_t bounds[4];
    std::int32_t passed_value;  // the provider's
    std::int32_t kind;          // 3: 32 bits, 1: 8 bits and 2-bit values, 0: 1 bit
    std::int32_t zero_dword;
    std::uint16_t passed_word;     // low 16 bits of the provider's
    std::uint16_t bits_per_pixel;  // 32, 8, 2 or 1
    std::uint8_t background[4];
    std::uint8_t transparent[4];
    std::uint8_t foreground[4];
    std::int32_t serial;
    const std::uint8_t* color_table;  // 256 x red, green, blue
    std::uint16_t zero_word;
    std::uint16_t pad46;
    double scale;
    std::uint8_t passed_block[72];  // the provider's
    std::uint8_t reserved98[16];
    const std::int32_t* clip_points;  // pairs x, y
    std::int32_t clip_contours;
    const std::int32_t* clip_counts;    // points per contour
    std::int32_t cleared_per_strip[3];  // 0 again before every strip
    std::uint16_t strip_count;
    std::uint16_t strip_number;  // from 1
};

struct ISM_Strip {
    const std::uint8_t* rows;
    std::int32_t row_bytes;
    std::int32_t reserved08;
    std::uint16_t status[2];  // the strip may be drawn only when both are 0
};

#if defined(__i386__)
static_assert(offsetof(ISM_Provider, x0) == 0x08 && offsetof(ISM_Provider, y0) == 0x0c, "ISM_Provider");
static_assert(offsetof(ISM_Provider, x1) == 0x10 && offsetof(ISM_Provider, y1) == 0x14, "ISM_Provider");
static_assert(offsetof(ISM_Provider, strip) == 0x18 && offsetof(ISM_Provider, release) == 0x1c, "ISM_Provider");
static_assert(offsetof(ISM_Provider, passed_value) == 0x20 && offsetof(ISM_Provider, passed_word) == 0x24,
              "ISM_Provider");
static_assert(offsetof(ISM_Provider, passed_block) == 0x28 && offsetof(ISM_Provider, foreground) == 0x70,
              "ISM_Provider");
static_assert(offsetof(ISM_Provider, transparent) == 0x84 && offsetof(ISM_Provider, user) == 0x8c, "ISM_Provider");
static_assert(offsetof(ISM_Provider, cookie) == 0x90 && offsetof(ISM_Provider, busy) == 0x98, "ISM_Provider");

static_assert(sizeof(ISM_Request) == 196, "ISM_Request");
static_assert(offsetof(ISM_Request, first_row) == 0x04 && offsetof(ISM_Request, x1) == 0x08, "ISM_Request");
static_assert(offsetof(ISM_Request, last_row) == 0x0c && offsetof(ISM_Request, bounds) == 0x10, "ISM_Request");
static_assert(offsetof(ISM_Request, passed_value) == 0x20 && offsetof(ISM_Request, kind) == 0x24, "ISM_Request");
static_assert(offsetof(ISM_Request, zero_dword) == 0x28 && offsetof(ISM_Request, passed_word) == 0x2c, "ISM_Request");
static_assert(offsetof(ISM_Request, bits_per_pixel) == 0x2e && offsetof(ISM_Request, background) == 0x30,
              "ISM_Request");
static_assert(offsetof(ISM_Request, transparent) == 0x34 && offsetof(ISM_Request, foreground) == 0x38, "ISM_Request");
static_assert(offsetof(ISM_Request, serial) == 0x3c && offsetof(ISM_Request, color_table) == 0x40, "ISM_Request");
static_assert(offsetof(ISM_Request, zero_word) == 0x44 && offsetof(ISM_Request, scale) == 0x48, "ISM_Request");
static_assert(offsetof(ISM_Request, passed_block) == 0x50 && offsetof(ISM_Request, clip_points) == 0xa8, "ISM_Request");
static_assert(offsetof(ISM_Request, clip_contours) == 0xac && offsetof(ISM_Request, clip_counts) == 0xb0,
              "ISM_Request");
static_assert(offsetof(ISM_Request, cleared_per_strip) == 0xb4 && offsetof(ISM_Request, strip_count) == 0xc0,
              "ISM_Request");
static_assert(offsetof(ISM_Request, strip_number) == 0xc2, "ISM_Request");

static_assert(offsetof(ISM_Strip, row_bytes) == 0x04 && offsetof(ISM_Strip, status) == 0x0c, "ISM_Strip");
static_assert(offsetof(ISM_Strip, status[1]) == 0x0e, "ISM_Strip");
#endif

// Format 9: served by a provider. Format 1: 32-bit pixels (blue in the low
// byte) held by the image, rows top first.
class HT_Shared_Image : public HT_Object {
public:
    static constexpr int format_provider = 9;
    static constexpr int format_rgb32 = 1;

    int format = format_rgb32;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // format 1
    ISM_Provider* provider = nullptr;   // format 9, not owned
};
