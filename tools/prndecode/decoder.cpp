// Decoding the stream: blocks in the order job header, (page header,
// bands, page trailer)*, job trailer, repeated per copy; record sections;
// run-length coded rows.
#include <cstring>

#include "prndecode.h"

namespace prndecode {

namespace {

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

class Decoder {
public:
    Decoder(const uint8_t* data, size_t size, DecodeError& error) : data_(data), size_(size), error_(error) {}

    bool run(std::vector<Job>& jobs);

private:
    bool fail(size_t offset, const char* message)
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

    const uint8_t* data_;
    size_t size_;
    DecodeError& error_;
};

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
        if (!out.fields.empty() && field.offset <= out.fields.back().offset)
            return fail(at, "field offsets out of order");
        field.kind = static_cast<FieldKind>(kind);
        switch (field.kind) {
        case FieldKind::Number: {
            uint32_t value = 0;
            if (!in.u32(value))
                return fail(at, "field cut short");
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
    if (job.records.empty() || job.records.back().id != kModulePaths)
        return fail(start, "job header does not end with Module_Paths");
    return true;
}

bool Decoder::page_header(Reader& in, Page& page)
{
    const size_t start = in.offset();
    if (!record(in, page.settings))
        return false;
    if (page.settings.id != kPageSettings || !in.at_end())
        return fail(start, "page header is not one Page_Settings");
    return true;
}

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
    const size_t end = offset + in.left();
    for (uint32_t y = 0; y < b.rows; ++y)
        if (!decode_row(data_, end, offset, width, page.rgb))
            return fail(offset, "row does not fit");
    if (offset != end)
        return fail(offset, "bytes after the last row of a band");
    page.width = width;
    page.rows += b.rows;
    page.bands.push_back(b);
    return true;
}

bool Decoder::page_trailer(Reader& in, Page& page)
{
    const size_t start = in.offset();
    uint32_t cancelled = 0, rows = 0, bands = 0;
    if (!in.u32(cancelled) || !in.u32(rows) || !in.u32(bands) || !in.at_end())
        return fail(start, "page trailer size");
    if (rows != page.rows || bands != page.bands.size())
        return fail(start, "page trailer does not match the bands");
    page.cancelled = static_cast<int32_t>(cancelled);
    return true;
}

bool Decoder::run(std::vector<Job>& jobs)
{
    enum class State { Outside, InJob, InPage } state = State::Outside;
    size_t offset = 0;
    while (offset < size_) {
        if (size_ - offset < 8)
            return fail(offset, "block header cut short");
        char tag[5] = {};
        std::memcpy(tag, data_ + offset, 4);
        Reader header(data_, offset + 4, offset + 8);
        uint32_t length = 0;
        header.u32(length);
        if (length > size_ - offset - 8)
            return fail(offset, "block longer than the stream");
        Reader in(data_, offset + 8, offset + 8 + length);
        const std::string name(tag);
        bool ok = false;
        if (name == "XJOB" && state == State::Outside) {
            jobs.emplace_back();
            ok = job_header(in, jobs.back());
            state = State::InJob;
        } else if (name == "XPAG" && state == State::InJob) {
            jobs.back().pages.emplace_back();
            ok = page_header(in, jobs.back().pages.back());
            state = State::InPage;
        } else if (name == "XBND" && state == State::InPage) {
            ok = band(in, jobs.back().pages.back());
        } else if (name == "XEOP" && state == State::InPage) {
            ok = page_trailer(in, jobs.back().pages.back());
            state = State::InJob;
        } else if (name == "XEOJ" && state == State::InJob) {
            uint32_t pages = 0;
            if (!in.u32(pages) || !in.at_end())
                return fail(offset, "job trailer size");
            if (pages != jobs.back().pages.size())
                return fail(offset, "job trailer does not match the pages");
            ok = true;
            state = State::Outside;
        } else {
            return fail(offset, "unknown or misplaced block");
        }
        if (!ok)
            return false;
        offset += 8 + length;
    }
    if (state != State::Outside)
        return fail(offset, "stream ends inside a job");
    return true;
}

}  // namespace

const Field* Record::field(uint8_t offset) const
{
    for (const Field& f : fields)
        if (f.offset == offset)
            return &f;
    return nullptr;
}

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

const Record* Job::record(uint8_t id) const
{
    for (const Record& r : records)
        if (r.id == id)
            return &r;
    return nullptr;
}

bool decode_row(const uint8_t* data, size_t end, size_t& offset, uint32_t width, std::vector<uint8_t>& rgb)
{
    const size_t mark = rgb.size();
    rgb.resize(mark + 3 * size_t{width});
    uint8_t* out = rgb.data() + mark;
    size_t at = offset;
    uint32_t x = 0;
    while (x < width) {
        if (at >= end)
            break;
        const uint8_t control = data[at++];
        const bool run = control >= 128;
        const uint32_t count = run ? control - 126u : control + 1u;
        const size_t need = run ? 3 : 3 * size_t{count};
        if (count > width - x || end - at < need)
            break;
        if (run) {
            for (uint32_t i = 0; i < count; ++i, out += 3)
                std::memcpy(out, data + at, 3);
        } else {
            std::memcpy(out, data + at, need);
            out += need;
        }
        at += need;
        x += count;
    }
    if (x < width) {
        rgb.resize(mark);
        return false;
    }
    offset = at;
    return true;
}

bool decode(const uint8_t* data, size_t size, std::vector<Job>& jobs, DecodeError& error)
{
    jobs.clear();
    Decoder decoder(data, size, error);
    if (decoder.run(jobs))
        return true;
    jobs.clear();
    return false;
}

}  // namespace prndecode
