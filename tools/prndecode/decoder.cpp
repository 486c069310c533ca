// Decoding the stream: blocks in the order job header, (page header,
// bands, page trailer)*, job trailer, repeated per copy; record sections;
// run-length coded rows. From memory, or from a file or a pipe one block at
// a time.
#include <cstring>

#include "blocks.h"
#include "palette.h"
#include "prndecode.h"
#include "row_code.h"

namespace prndecode {

namespace {

// Checks the stream block by block: the caller hands each block's payload,
// so a stream is decoded from memory or from a file alike. Pages keep their
// pixels unless told otherwise; their colours are gathered either way.
class Decoder {
public:
    // With keep_pixels false, as decode_input passes, bands are still checked and their colours
    // gathered, but no row is decoded into page.rgb; decode passes true.
    Decoder(std::vector<Job>& jobs, DecodeError& error, bool keep_pixels)
        : jobs_(jobs), error_(error), keep_pixels_(keep_pixels)
    {
    }

    // `offset` is where the block's header lies in the input.
    bool block(const char* tag, const uint8_t* payload, size_t length, uint64_t offset);
    // Called once after the last block. It succeeds only when the last block was a job trailer, so
    // a stream that stops inside a job or a page fails at the given end offset.
    bool finish(uint64_t offset)
    {
        if (state_ != State::Outside)
            return fail_at(offset, "stream ends inside a job");
        return true;
    }

private:
    // Offsets within the current payload.
    bool fail(size_t offset, const char* message) { return fail_at(base_ + offset, message); }
    // Stores the offset and message in the shared error and returns false, so each check can end
    // with `return fail_at(...)`.
    bool fail_at(uint64_t offset, const char* message)
    {
        error_.offset = offset;
        error_.message = message;
        return false;
    }
    bool record(Reader& in, Record& out);
    bool job_header(Reader& in, Job& job);
    bool page_header(Reader& in, Page& page);
    bool band(Reader& in, Page& page);
    bool page_trailer(Reader& in, Page& page);

    // Blocks move the state from Outside to InJob (XJOB), to InPage (XPAG), stay there for each
    // XBND, go back to InJob (XEOP), and back to Outside (XEOJ).
    enum class State { Outside, InJob, InPage };

    std::vector<Job>& jobs_;
    DecodeError& error_;
    const bool keep_pixels_;
    State state_ = State::Outside;
    // data_ and base_ are set by block() for each block; base_ is the header offset plus the 8
    // header bytes, so fail() turns a payload offset into an input offset.
    const uint8_t* data_ = nullptr;  // the current payload
    uint64_t base_ = 0;              // its offset in the input
    // Cleared by each page header, filled by that page's bands, and copied into the page by its
    // trailer unless more than 256 colours were seen.
    PaletteIndex colours_;           // the current page's
};

// A row's code checked without its pixels; its colours join the page's
// while they are few: a run is one colour, a copy one per pixel.
class ColourOut {
public:
    explicit ColourOut(PaletteIndex& colours) : colours_(colours) {}
    // A run's length does not matter here, because a run holds one colour.
    bool run(const uint8_t* pixel, uint32_t)
    {
        note(pixel);
        return true;
    }
    bool copy(const uint8_t* pixels, uint32_t count)
    {
        // Stops once the set has overflowed, since further colours can no longer change the
        // result.
        for (uint32_t i = 0; i < count && !colours_.overflowed(); ++i)
            note(pixels + 3 * i);
        return true;
    }

private:
    void note(const uint8_t* pixel)
    {
        const uint32_t colour = colour_of(pixel);
        // Skips the look-up when a pixel repeats the colour just noted. seen_ makes sure the first
        // pixel is added even when its colour equals the initial last_ of 0.
        if (colour != last_ || !seen_) {
            last_ = colour;
            seen_ = true;
            colours_.add(colour);
        }
    }

    PaletteIndex& colours_;
    uint32_t last_ = 0;
    bool seen_ = false;
};

// A record is an id byte and a field count byte, then each field: an offset byte, a kind byte, and
// a value by kind. A Number takes 4 bytes, Bytes a 2-byte length and that many bytes, and Null or
// Pointer nothing. Errors point at the record's or the field's first byte.
bool Decoder::record(Reader& in, Record& out)
{
    const size_t start = in.offset();
    uint8_t count = 0;
    if (!in.u8(out.id) || !in.u8(count))
        return fail(start, "record section cut short");
    if (out.id < kJobSettings || out.id > kPageSettings)
        return fail(start, "unknown record");
    for (uint8_t i = 0; i < count; ++i) {
        const size_t at = in.offset();
        Field field;
        uint8_t kind = 0;
        if (!in.u8(field.offset) || !in.u8(kind))
            return fail(at, "field cut short");
        // Offsets must rise strictly, so no offset appears twice and Record::field finds at most
        // one match.
        if (!out.fields.empty() && field.offset <= out.fields.back().offset)
            return fail(at, "field offsets out of order");
        field.kind = static_cast<FieldKind>(kind);
        switch (field.kind) {
        case FieldKind::Number: {
            uint32_t value = 0;
            if (!in.u32(value))
                return fail(at, "field cut short");
            // The 4 bytes are read unsigned and kept as their signed reinterpretation.
            field.number = static_cast<int32_t>(value);
            break;
        }
        case FieldKind::Bytes: {
            uint16_t length = 0;
            if (!in.u16(length) || !in.bytes(length, field.bytes))
                return fail(at, "field cut short");
            break;
        }
        case FieldKind::Null:
        case FieldKind::Pointer:
            break;
        default:
            return fail(at, "unknown field kind");
        }
        out.fields.push_back(std::move(field));
    }
    return true;
}

// The payload is a 2-byte format, which must be 1, then records up to the payload's end. The first
// record must be Job_Settings and the last Module_Paths. No Page_Settings is allowed, and no id
// may appear twice, which job.record checks against the records already kept.
bool Decoder::job_header(Reader& in, Job& job)
{
    const size_t start = in.offset();
    if (!in.u16(job.format))
        return fail(start, "job header cut short");
    if (job.format != 1)
        return fail(start, "unknown format version");
    while (!in.at_end()) {
        const size_t at = in.offset();
        Record r;
        if (!record(in, r))
            return false;
        if (job.records.empty() && r.id != kJobSettings)
            return fail(at, "job header does not start with Job_Settings");
        if (r.id == kPageSettings || job.record(r.id))
            return fail(at, "record out of place");
        job.records.push_back(std::move(r));
    }
    // Also catches a header with no records at all, reported at the format field.
    if (job.records.empty() || job.records.back().id != kModulePaths)
        return fail(start, "job header does not end with Module_Paths");
    return true;
}

// Clearing the colours here makes each page's palette its own.
bool Decoder::page_header(Reader& in, Page& page)
{
    const size_t start = in.offset();
    colours_.clear();
    if (!record(in, page.settings))
        return false;
    if (page.settings.id != kPageSettings || !in.at_end())
        return fail(start, "page header is not one Page_Settings");
    return true;
}

// A band is top, rows and width, 4 bytes each, then coded rows that fill the rest of the payload.
// top must equal the rows decoded so far: after bands of 64 and 64 rows the next top is 128. Every
// band of a page has the first band's width.
bool Decoder::band(Reader& in, Page& page)
{
    const size_t start = in.offset();
    Band b;
    uint32_t width = 0;
    if (!in.u32(b.top) || !in.u32(b.rows) || !in.u32(width))
        return fail(start, "band cut short");
    if (b.top != page.rows)
        return fail(start, "band does not follow the rows before it");
    if (b.rows < 1 || b.rows > kMaxBandRows)
        return fail(start, "band row count");
    if (width < 1 || width > kMaxWidth || (page.width != 0 && width != page.width))
        return fail(start, "band width");
    size_t offset = in.offset();
    // The Reader starts at 0, so offset and end count from the payload's start, which is what the
    // row walkers expect of data_.
    const size_t end = offset + in.left();
    for (uint32_t y = 0; y < b.rows; ++y) {
        ColourOut colours(colours_);
        size_t next = offset;
        // When pixels are kept, each row is walked twice from the same start: once for its
        // colours, advancing `next`, and once into page.rgb. `next` then marks where the following
        // row begins.
        if (!walk_row(data_, end, next, width, colours) ||
            (keep_pixels_ && !decode_row(data_, end, offset, width, page.rgb)))
            return fail(offset, "row does not fit");
        offset = next;
    }
    // The rows must use up the payload exactly.
    if (offset != end)
        return fail(offset, "bytes after the last row of a band");
    // The first band's header offset, where write_png later seeks to decode the page again.
    if (page.bands.empty())
        page.first_band = base_ - 8;
    page.width = width;
    page.rows += b.rows;
    page.bands.push_back(b);
    return true;
}

// The payload is exactly 12 bytes: cancelled, rows and bands. The counts must match what the
// page's bands added up to.
bool Decoder::page_trailer(Reader& in, Page& page)
{
    const size_t start = in.offset();
    uint32_t cancelled = 0, rows = 0, bands = 0;
    if (!in.u32(cancelled) || !in.u32(rows) || !in.u32(bands) || !in.at_end())
        return fail(start, "page trailer size");
    if (rows != page.rows || bands != page.bands.size())
        return fail(start, "page trailer does not match the bands");
    page.cancelled = static_cast<int32_t>(cancelled);
    // When more than 256 colours were seen, page.palette is left as it was.
    if (!colours_.overflowed())
        page.palette = colours_.colours();
    return true;
}

// `offset` is the block header's offset, with the payload 8 bytes after it. A block is accepted
// only in the state its tag expects; any other tag or order fails. The state moves on even if the
// handler fails, but callers stop at the first false.
bool Decoder::block(const char* tag, const uint8_t* payload, size_t length, uint64_t offset)
{
    data_ = payload;
    base_ = offset + 8;
    Reader in(payload, 0, length);
    const std::string name(tag, 4);
    bool ok = false;
    if (name == "XJOB" && state_ == State::Outside) {
        jobs_.emplace_back();
        ok = job_header(in, jobs_.back());
        state_ = State::InJob;
    } else if (name == "XPAG" && state_ == State::InJob) {
        jobs_.back().pages.emplace_back();
        ok = page_header(in, jobs_.back().pages.back());
        state_ = State::InPage;
    } else if (name == "XBND" && state_ == State::InPage) {
        ok = band(in, jobs_.back().pages.back());
    } else if (name == "XEOP" && state_ == State::InPage) {
        ok = page_trailer(in, jobs_.back().pages.back());
        state_ = State::InJob;
    } else if (name == "XEOJ" && state_ == State::InJob) {
        // The job trailer holds only a 4-byte page count, which must equal the pages decoded; its
        // errors point at the block header.
        uint32_t pages = 0;
        if (!in.u32(pages) || !in.at_end())
            return fail_at(offset, "job trailer size");
        if (pages != jobs_.back().pages.size())
            return fail_at(offset, "job trailer does not match the pages");
        ok = true;
        state_ = State::Outside;
    } else {
        return fail_at(offset, "unknown or misplaced block");
    }
    return ok;
}

}  // namespace

// Linear search, returning the first field with this offset or null.
const Field* Record::field(uint8_t offset) const
{
    for (const Field& f : fields)
        if (f.offset == offset)
            return &f;
    return nullptr;
}

// Empty when the field is missing or is not a Number.
std::optional<int32_t> Record::number(uint8_t offset) const
{
    const Field* f = field(offset);
    if (!f || f->kind != FieldKind::Number)
        return std::nullopt;
    return f->number;
}

std::optional<std::string> Record::bytes(uint8_t offset) const
{
    const Field* f = field(offset);
    if (!f || f->kind != FieldKind::Bytes)
        return std::nullopt;
    return f->bytes;
}

// Returns the first record with this id; job_header rejects repeated ids.
const Record* Job::record(uint8_t id) const
{
    for (const Record& r : records)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Appends width×3 bytes: with width 100, an rgb of 300 bytes grows to 600. If the row does not
// fit, rgb shrinks back, so it only ever holds whole rows.
bool decode_row(const uint8_t* data, size_t end, size_t& offset, uint32_t width, std::vector<uint8_t>& rgb)
{
    const size_t mark = rgb.size();
    rgb.resize(mark + 3 * size_t{width});
    RgbOut out{rgb.data() + mark};
    if (!walk_row(data, end, offset, width, out)) {
        rgb.resize(mark);
        return false;
    }
    return true;
}

// The stream is in memory, with pixels kept. An empty input passes the opening check, has no
// blocks, and yields no jobs. On any failure the jobs are cleared, so the caller never sees part
// of a stream.
bool decode(const uint8_t* data, size_t size, std::vector<Job>& jobs, DecodeError& error)
{
    jobs.clear();
    Decoder decoder(jobs, error, true);
    if (size > 0 && !begins_as_a_stream(data, size)) {
        error.offset = 0;
        error.message = kNotPrinterData;
        return false;
    }
    size_t offset = 0;
    bool ok = true;
    while (ok && offset < size) {
        uint32_t length = 0;
        // Fewer bytes than a header remain; otherwise block_length reads the payload length, given
        // how many bytes follow the header to check it against.
        const char* fault = size - offset < kBlockHeaderBytes
                                ? kHeaderCutShort
                                : block_length(data + offset, size - offset - kBlockHeaderBytes, length);
        if (fault != nullptr) {
            error.offset = offset;
            error.message = fault;
            ok = false;
            break;
        }
        ok = decoder.block(reinterpret_cast<const char*>(data + offset), data + offset + kBlockHeaderBytes, length,
                           offset);
        // The next block starts after this one's header and payload; the length is widened before
        // the addition.
        offset += kBlockHeaderBytes + size_t{length};
    }
    if (ok && decoder.finish(offset))
        return true;
    jobs.clear();
    return false;
}

// Blocks are read one at a time into one reused payload, without pixels. next failing with no
// message is the stream's clean end. After each block the decoder accepts, keep (if given) sees
// its tag, payload and offset, and its false ends decoding with the jobs cleared.
bool decode_input(safeio::Input_File& input, std::vector<Job>& jobs, DecodeError& error, const Keep& keep)
{
    jobs.clear();
    BlockFile file(input);
    Decoder decoder(jobs, error, false);
    std::vector<uint8_t> payload;
    for (;;) {
        const uint64_t at = file.offset();
        char tag[4];
        const char* message = nullptr;
        if (!file.next(tag, payload, message)) {
            if (message == nullptr)
                break;
            error.offset = at;
            error.message = message;
            jobs.clear();
            return false;
        }
        if (!decoder.block(tag, payload.data(), payload.size(), at) || (keep && !keep(tag, payload, at, error))) {
            jobs.clear();
            return false;
        }
    }
    if (decoder.finish(file.offset()))
        return true;
    jobs.clear();
    return false;
}

bool decode_file(const std::string& path, std::vector<Job>& jobs, DecodeError& error)
{
    jobs.clear();
    safeio::Input_File input;
    std::string reason;
    if (!input.open(path, safeio::Kind::file, reason)) {
        // The caller names the file.
        const std::string named = path + ": ";
        if (reason.compare(0, named.size(), named) == 0)
            reason.erase(0, named.size());
        error.offset = 0;
        // The open failure is reported at offset 0 as kCannotBeRead plus the reason.
        error.message = std::string(kCannotBeRead) + ": " + reason;
        return false;
    }
    return decode_input(input, jobs, error);
}

// The not-printer-data message stands alone; every other message is prefixed with "offset N: ".
std::string describe(const DecodeError& error)
{
    if (error.message == kNotPrinterData)
        return error.message;
    return "offset " + std::to_string(error.offset) + ": " + error.message;
}

}  // namespace prndecode
