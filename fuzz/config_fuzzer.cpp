// Any bytes as the host's configuration file, applied to the installed
// driver's plotter definition: reading must refuse or apply each line
// without leaving the text or the configuration's lists.
#include "config_store.h"
#include "driver_host.h"
#include "fuzz_files.h"

#include <win32_host.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

DriverHost* host = nullptr;
// The configuration as the driver first set it, applied before each input
// so that no input depends on an earlier one (a new definition each time
// would cost the whole description file).
std::string baseline;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    host = new DriverHost;
    std::string error;
    baseline = fuzz_files::folder() + "/baseline.cfg";
    if (!host->load_module(win32::windows_path(VELKO_FUZZ_DELIVERABLE)) || !host->create_definition() ||
        !save_configuration(baseline, *host->definition(), error))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    std::string error;
    if (!load_configuration(baseline, *host->definition(), error))
        std::abort();
    const std::string path = fuzz_files::write("plothost.cfg", data, size);
    if (!load_configuration(path, *host->definition(), error) && error.rfind(path + ":", 0) != 0)
        std::abort();
    // As "set" reads it: values the driver does not take are held.
    if (!load_configuration(baseline, *host->definition(), error))
        std::abort();
    if (!load_configuration(path, *host->definition(), error, Load::as_it_stands) && error.rfind(path + ":", 0) != 0)
        std::abort();
    HT_Smart_Pointer<HT_Plotter_Configuration> config = host->definition()->get_plotter_configuration();
    if (HT_Smart_Pointer<HT_Custom_Configurations> custom = config->get_custom_configuration())
        for (int i = 0; i < custom->get_item_count(); ++i)
            item_value_text(*custom->get_item(i));
    return 0;
}
