// PNG pictures of decoded pages, written row by row through libpng into a
// replacing file: every write is checked, and the picture takes the place
// of the old file only when whole. A page of a stream file is decoded again
// band by band as its rows are written.
#include <png.h>
#include <safeio.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "blocks.h"
#include "palette.h"
#include "prndecode.h"
#include "row_code.h"

namespace prndecode {

struct PngRows::State {
    safeio::Replacing_File file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};  // libpng's, without the file's name
    bool write_failed = false;
    uint32_t width = 0;
    int depth = 8;  // bits per palette index; 8 for RGB
    PaletteIndex palette;
    std::vector<uint8_t> packed;  // one row of indices
    std::vector<uint8_t> rgb;     // one row of pixels
};

namespace {

void on_error(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngRows::State*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The file says what went wrong with it, in its own words.
void on_write(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngRows::State*>(png_get_io_ptr(png));
    if (!state->file.write(data, length)) {
        state->write_failed = true;
        png_error(png, "write");
    }
}

// The file is flushed once, as it is put in place.
void on_flush(png_structp) {}

// What stopped the picture: the file's fault, or libpng's.
std::string failure(const PngRows::State& s)
{
    return s.write_failed ? s.file.error() : s.file.path() + ": " + s.message;
}

// libpng reports errors by a long jump; these steps hold nothing that a
// jump past them would leak.
bool start(PngRows::State& s, uint32_t width, uint32_t rows)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_write_fn(s.png, &s, on_write, on_flush);
    const std::vector<uint32_t>& colours = s.palette.colours();
    png_set_IHDR(s.png, s.info, width, rows, s.depth, colours.empty() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!colours.empty()) {
        png_color entries[PaletteIndex::kMaxColours];
        for (size_t i = 0; i < colours.size(); ++i)
            entries[i] = {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};
        png_set_PLTE(s.png, s.info, entries, static_cast<int>(colours.size()));
    }
    // Plots are mostly flat colour, which the filters turn into runs of
    // one byte; run-length matches alone compress those several times
    // faster than the default search, to much the same size. Indices of a
    // palette repeat the row above more often than not, so they are taken
    // from it; RGB pixels are taken from the pixel to the left, which
    // makes any flat run zeros whatever lies above it.
    png_set_filter(s.png, PNG_FILTER_TYPE_BASE, colours.empty() ? PNG_FILTER_SUB : PNG_FILTER_UP);
    png_set_compression_strategy(s.png, Z_RLE);
    png_set_compression_level(s.png, 1);
    png_write_info(s.png, s.info);
    return true;
}

// Pixels into the packed palette indices of one row, the leftmost pixel in
// the high bits; a run is found in the palette once and filled bytewise.
class IndexOut {
public:
    explicit IndexOut(PngRows::State& s) : s_(s), log_depth_(s.depth == 1 ? 0 : s.depth == 2 ? 1 : s.depth == 4 ? 2 : 3)
    {
        std::memset(s.packed.data(), 0, s.packed.size());
    }
    bool run(const uint8_t* pixel, uint32_t count)
    {
        if (!find(pixel))
            return false;
        fill(count);
        return true;
    }
    bool copy(const uint8_t* pixels, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            if (!find(pixels + 3 * i))
                return false;
            fill(1);
        }
        return true;
    }

private:
    bool find(const uint8_t* pixel)
    {
        const uint32_t colour = colour_of(pixel);
        if (index_ < 0 || colour != colour_) {
            colour_ = colour;
            index_ = s_.palette.find(colour);
        }
        return index_ >= 0;
    }
    void fill(uint32_t count)
    {
        uint8_t* row = s_.packed.data();
        const uint32_t depth = s_.depth;
        while (count > 0 && (bit_ & 7) != 0) {
            row[bit_ >> 3] |= uint8_t(index_ << (8 - depth - (bit_ & 7)));
            bit_ += depth;
            --count;
        }
        const uint32_t bytes = count * depth >> 3;
        if (bytes > 0) {
            std::memset(row + (bit_ >> 3), index_ * (0xFF / ((1 << depth) - 1)), bytes);
            bit_ += bytes << 3;
            count -= (bytes << 3) >> log_depth_;
        }
        for (; count > 0; bit_ += depth, --count)
            row[bit_ >> 3] |= uint8_t(index_ << (8 - depth - (bit_ & 7)));
    }

    PngRows::State& s_;
    const uint32_t log_depth_;
    uint32_t bit_ = 0;  // where the next pixel's bits go
    uint32_t colour_ = 0;
    int index_ = -1;
};

bool put_row(PngRows::State& s, const uint8_t* rgb)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_write_row(s.png, rgb);
    return true;
}

bool end(PngRows::State& s)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_write_end(s.png, s.info);
    return true;
}

}  // namespace

PngRows::~PngRows()
{
    if (!state_)
        return;
    png_destroy_write_struct(&state_->png, &state_->info);
    delete state_;  // a picture cut short is no picture: the old file stays
}

bool PngRows::open(const std::string& path, uint32_t width, uint32_t rows, std::string& error,
                   const std::vector<uint32_t>& palette)
{
    if (width == 0 || rows == 0 || state_) {
        error = "the page has no rows";
        return false;
    }
    PaletteIndex index(palette);
    if (index.overflowed() || index.colours().size() != palette.size()) {
        error = "the palette holds more than 256 colours or one twice";
        return false;
    }
    state_ = new State;
    state_->width = width;
    if (!palette.empty()) {
        const size_t n = palette.size();
        state_->depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
        state_->palette = index;
        state_->packed.resize((size_t{width} * state_->depth + 7) / 8);
    }
    if (!state_->file.open(path)) {
        error = state_->file.error();
        return false;
    }
    state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state_, on_error, on_warning);
    state_->info = state_->png ? png_create_info_struct(state_->png) : nullptr;
    if (!state_->info) {
        error = "no memory for the picture";
        return false;
    }
    if (!start(*state_, width, rows)) {
        error = failure(*state_);
        return false;
    }
    return true;
}

bool PngRows::row(const uint8_t* rgb, std::string& error)
{
    if (!state_ || !state_->info) {
        error = "no picture";
        return false;
    }
    if (!state_->packed.empty()) {
        IndexOut out(*state_);
        if (!out.copy(rgb, state_->width)) {
            error = "the page has a colour outside its palette";
            return false;
        }
        rgb = state_->packed.data();
    }
    if (!put_row(*state_, rgb)) {
        error = failure(*state_);
        return false;
    }
    return true;
}

PngRows::CodedRow PngRows::coded_row(const uint8_t* data, size_t end, size_t& offset, std::string& error)
{
    if (!state_ || !state_->info) {
        error = "no picture";
        return CodedRow::Failed;
    }
    bool fits;
    if (!state_->packed.empty()) {
        IndexOut out(*state_);
        fits = walk_row(data, end, offset, state_->width, out);
    } else {
        state_->rgb.resize(3 * size_t{state_->width});
        RgbOut out{state_->rgb.data()};
        fits = walk_row(data, end, offset, state_->width, out);
    }
    if (!fits)
        return CodedRow::Unfit;
    if (!put_row(*state_, state_->packed.empty() ? state_->rgb.data() : state_->packed.data())) {
        error = failure(*state_);
        return CodedRow::Failed;
    }
    return CodedRow::Written;
}

bool PngRows::finish(std::string& error)
{
    if (!state_ || !state_->info) {
        error = "no picture";
        return false;
    }
    if (!end(*state_)) {
        error = failure(*state_);
        return false;
    }
    if (!state_->file.commit()) {
        error = state_->file.error();
        return false;
    }
    return true;
}

bool write_png(const Page& page, const std::string& path, std::string& error)
{
    if (page.width == 0 || page.rows == 0 || page.rgb.size() != 3 * size_t{page.width} * page.rows) {
        error = "the page has no rows";
        return false;
    }
    PngRows png;
    if (!png.open(path, page.width, page.rows, error, page.palette))
        return false;
    for (uint32_t y = 0; y < page.rows; ++y)
        if (!png.row(page.rgb.data() + 3 * size_t{page.width} * y, error))
            return false;
    return png.finish(error);
}

bool check_picture_path(const std::string& stream_path, const std::string& png_path, std::string& error)
{
    if (!safeio::same_file(stream_path, png_path))
        return true;
    error = png_path + ": is the stream file " + stream_path + ", which the picture would replace";
    return false;
}

bool write_png(const std::string& stream_path, const Page& page, const std::string& png_path, std::string& error,
               const Progress& progress)
{
    if (!check_picture_path(stream_path, png_path, error))
        return false;
    if (page.width == 0 || page.rows == 0) {
        error = stream_path + ": the page has no rows";
        return false;
    }
    BlockFile file;
    if (!file.open(stream_path, error))
        return false;
    if (!file.seek(page.first_band)) {
        error = stream_path + ": the stream changed while it was read";
        return false;
    }
    PngRows png;
    if (!png.open(png_path, page.width, page.rows, error, page.palette))
        return false;
    std::vector<uint8_t> payload;
    uint32_t done = 0;
    // The bands follow one another from the first; the stream was checked
    // whole before, so anything else means it changed since.
    while (done < page.rows) {
        char tag[4];
        const char* message = nullptr;
        if (!file.next(tag, payload, message)) {
            error = stream_path + ": " + (message ? message : "the stream changed while it was read");
            return false;
        }
        Reader in(payload.data(), 0, payload.size());
        uint32_t top = 0, rows = 0, width = 0;
        if (std::memcmp(tag, "XBND", 4) != 0 || !in.u32(top) || !in.u32(rows) || !in.u32(width) || top != done ||
            rows < 1 || rows > kMaxBandRows || rows > page.rows - done || width != page.width) {
            error = stream_path + ": the stream changed while it was read";
            return false;
        }
        size_t offset = in.offset();
        // A row that does not fit, or a colour the palette lacks: the
        // stream is not the one decoded.
        for (uint32_t y = 0; y < rows; ++y) {
            const PngRows::CodedRow written = png.coded_row(payload.data(), payload.size(), offset, error);
            if (written == PngRows::CodedRow::Unfit)
                error = stream_path + ": the stream changed while it was read";
            if (written != PngRows::CodedRow::Written)
                return false;
        }
        done += rows;
        if (progress)
            progress(done, page.rows);
    }
    return png.finish(error);
}

}  // namespace prndecode
