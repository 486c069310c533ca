// Any bytes as a drawing for `plothost plot` with its images: the input's
// first part is the drawing, the parts after each "%%" line the image files
// 1.pnm, 2.pnm, ... it may name. Every image read must hold all its pixels.
#include "fuzz_files.h"
#include "plot_drawing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The size in 64 bits: in a 32-bit size_t a header's rows times height may
// wrap to what an empty image holds.
void check(const PnmImage& image)
{
    if (image.width < 1 || image.height < 1 ||
        image.data().size() != std::uint64_t(image.row_bytes()) * std::uint64_t(image.height))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    const std::vector<std::string> parts = fuzz_files::split_parts(data, size);
    // Images of an earlier input must not be found by this one.
    for (int i = 1; i <= 4; ++i)
        std::remove((fuzz_files::folder() + "/" + std::to_string(i) + ".pnm").c_str());
    for (std::size_t i = 1; i < parts.size() && i <= 4; ++i) {
        const std::string path = fuzz_files::write(std::to_string(i) + ".pnm", parts[i]);
        for (char kind : {'4', '5', '6'}) {
            PnmImage image;
            std::string error;
            if (read_pnm(path, kind, image, error))
                check(image);
        }
    }
    std::vector<Primitive> drawing;
    std::string error;
    if (read_drawing(fuzz_files::write("drawing.drw", parts[0]), drawing, error)) {
        for (const Primitive& p : drawing)
            if (p.kind == Primitive::image8 || p.kind == Primitive::image32 || p.kind == Primitive::image1 ||
                p.kind == Primitive::shared)
                check(p.image);
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
