// The small valid stream of the decoder tests, piece by piece.
#include "stream_bytes.h"

namespace prndecode_test {

Bytes job_header()
{
    Bytes settings;
    // The second byte of each section equals the number of fields that follow it, here three. Each
    // field is its offset byte, a kind byte, then its value.
    settings.u8(1).u8(3).number(0x00, 8).number(0x48, 5).text(0x8C, "Z:\\drv\\X_RMOD01.DLL");
    Bytes paths;
    paths.u8(5).u8(2).number(0x0C, 1).pointer(0x10);
    Bytes payload;
    payload.u16(1).append(settings).append(paths);
    return Bytes().block("XJOB", payload);
}

Bytes page_header()
{
    Bytes payload;
    payload.u8(6).u8(3).number(0x00, 3).number(0x28, 220).null(0x3C);
    return Bytes().block("XPAG", payload);
}

Bytes band(uint32_t top, uint32_t rows, uint32_t width, const Bytes& coded_rows)
{
    Bytes payload;
    // Top, row count and width come first, each as four little-endian bytes, and the coded rows
    // follow.
    payload.u32(top).u32(rows).u32(width).append(coded_rows);
    return Bytes().block("XBND", payload);
}

Bytes two_rows()
{
    Bytes rows;
    rows.raw({0x80, 255, 0, 0, 0x00, 0, 0, 255});  // run of 2 red, literal of 1 blue
    rows.raw({0x81, 255, 255, 255});               // run of 3 white
    return rows;
}

Bytes page_trailer(uint32_t cancelled, uint32_t rows, uint32_t bands)
{
    Bytes payload;
    payload.u32(cancelled).u32(rows).u32(bands);
    return Bytes().block("XEOP", payload);
}

Bytes job_trailer(uint32_t pages)
{
    Bytes payload;
    payload.u32(pages);
    return Bytes().block("XEOJ", payload);
}

Bytes small_job()
{
    // The counts agree with the pieces. The band has 2 rows of width 3, and the page trailer
    // reports 2 rows and 1 band. The job trailer reports 1 page.
    return Bytes()
        .append(job_header())
        .append(page_header())
        .append(band(0, 2, 3, two_rows()))
        .append(page_trailer(0, 2, 1))
        .append(job_trailer(1));
}

}  // namespace prndecode_test
