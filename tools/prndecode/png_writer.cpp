// PNG pictures of decoded pages, through libpng's simplified interface.
#include <png.h>

#include <cstring>

#include "prndecode.h"

namespace prndecode {

bool write_png(const Page& page, const std::string& path, std::string& error)
{
    if (page.width == 0 || page.rows == 0) {
        error = "the page has no rows";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = page.width;
    image.height = page.rows;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, page.rgb.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace prndecode
