// Marks the operations the module exports to the host; exports.map keeps
// everything else local.
#pragma once

#define VELKO_EXPORT __attribute__((visibility("default")))
