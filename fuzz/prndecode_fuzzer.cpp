// Any bytes as a printer data stream: the decoder must refuse or decode
// without leaving the input, and a decoded page must hold all its pixels.
#include <prndecode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    if (prndecode::decode(data, size, jobs, error)) {
        for (const prndecode::Job& job : jobs)
            for (const prndecode::Page& page : job.pages)
                if (page.rgb.size() != std::size_t{page.width} * page.rows * 3)
                    std::abort();
    } else if (error.offset > size) {
        std::abort();
    }
    return 0;
}
