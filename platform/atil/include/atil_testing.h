// Test switches of the imaging library: failures that a test cannot bring
// about otherwise. A test that sets one clears it in its TearDown.
#pragma once

namespace Atil::testing {

// The next strip that any image allocates fails with MemoryException, as
// when the system has no memory left; the switch then turns itself off.
void fail_next_strip_allocation();
// Runs of 32-bit pixels written by the loops for any processor even where
// it has wider vector stores; false chooses by the processor again.
void use_plain_run_loops(bool plain);
// Every switch off.
void clear_faults();

}
