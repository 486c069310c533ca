// PNG pictures of decoded pages, written row by row through libpng; every
// write to the file and its close are checked.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "prndecode.h"

namespace prndecode {

struct PngRows::State {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string path;
    char message[256] = {};
    bool write_failed = false;
    bool regular = false;  // a file of ours to remove when cut short; never a device
};

namespace {

void on_error(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngRows::State*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngRows::State*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, state->file) != length) {
        state->write_failed = true;
        png_error(png, std::strerror(errno));
    }
}

void on_flush(png_structp png)
{
    auto* state = static_cast<PngRows::State*>(png_get_io_ptr(png));
    if (std::fflush(state->file) != 0) {
        state->write_failed = true;
        png_error(png, std::strerror(errno));
    }
}

// libpng reports errors by a long jump; these steps hold nothing that a
// jump past them would leak.
bool start(PngRows::State& s, uint32_t width, uint32_t rows)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_write_fn(s.png, &s, on_write, on_flush);
    png_set_IHDR(s.png, s.info, width, rows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    return true;
}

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
    if (state_->file) {
        std::fclose(state_->file);
        if (state_->regular)
            std::remove(state_->path.c_str());  // a picture cut short is no picture
    }
    delete state_;
}

bool PngRows::open(const std::string& path, uint32_t width, uint32_t rows, std::string& error)
{
    if (width == 0 || rows == 0 || state_) {
        error = "the page has no rows";
        return false;
    }
    state_ = new State;
    state_->path = path;
    state_->file = std::fopen(path.c_str(), "wb");
    if (!state_->file) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    state_->regular = fstat(fileno(state_->file), &info) == 0 && S_ISREG(info.st_mode);
    state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state_, on_error, on_warning);
    state_->info = state_->png ? png_create_info_struct(state_->png) : nullptr;
    if (!state_->info) {
        error = "no memory for the picture";
        return false;
    }
    if (!start(*state_, width, rows)) {
        error = state_->message;
        return false;
    }
    return true;
}

bool PngRows::row(const uint8_t* rgb, std::string& error)
{
    if (!state_ || !state_->info || !put_row(*state_, rgb)) {
        error = state_ ? state_->message : "no picture";
        return false;
    }
    return true;
}

bool PngRows::finish(std::string& error)
{
    if (!state_ || !state_->info || !end(*state_)) {
        error = state_ ? state_->message : "no picture";
        return false;
    }
    std::FILE* file = state_->file;
    state_->file = nullptr;
    if (std::fflush(file) != 0 || std::fclose(file) != 0) {
        error = std::strerror(errno);
        if (state_->regular)
            std::remove(state_->path.c_str());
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
    if (!png.open(path, page.width, page.rows, error))
        return false;
    for (uint32_t y = 0; y < page.rows; ++y)
        if (!png.row(page.rgb.data() + 3 * size_t{page.width} * y, error))
            return false;
    return png.finish(error);
}

}  // namespace prndecode
