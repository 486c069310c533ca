// Test switches of the imaging library: failures that a test cannot bring
// about otherwise. A test that sets one clears it in its TearDown.
#pragma once

namespace Atil::testing {

// The next strip that any image allocates fails with MemoryException, as
// when the system has no memory left; the switch then turns itself off.
void fail_next_strip_allocation();
// Of the data models, images and image contexts made from now on, the one
// after `made` others fails with std::bad_alloc, as `new` does when the
// system has no memory left; the switch then turns itself off.
void fail_creation_after(int made);
// Runs of 32-bit pixels written by the loops for any processor even where
// it has wider vector stores; false chooses by the processor again.
void use_plain_run_loops(bool plain);
// Every switch off.
void clear_faults();

}
