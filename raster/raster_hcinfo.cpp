// The printer's information block until the printer status query joins
// the module: the block stays invalid.
#include "raster.h"

#include <cstring>

void RASTER_Driver::query_printer_hc_info()
{
    m_hc_info_valid = 0;
    std::memset(m_hc_info, 0, sizeof m_hc_info);
}
