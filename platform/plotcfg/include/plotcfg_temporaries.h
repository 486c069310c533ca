// The held temporaries moved to safeio (safeio.h); these names stay for the
// callers not moved yet.
#pragma once

#include <safeio.h>

namespace plotcfg {

using safeio::create_temporary;
using safeio::release_temporary;
using safeio::Temporary_Cleanup;

}  // namespace plotcfg
