// How long the host takes to parse the driver description file, which it
// does for every plotter definition it builds.
#include <pm_description.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string description_text()
{
    std::ifstream in(VELKO_BENCH_DRC, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_ParseDescription(benchmark::State& state)
{
    const std::string text = description_text();
    for (auto _ : state) {
        pm::Node root;
        pm::Parse_Error error;
        bool ok = pm::parse_description(text.data(), text.data() + text.size(), root, error);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseDescription);

}
