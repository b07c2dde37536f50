#pragma once
// The module's pages that loading reads, mapped ahead of their first use.

namespace qen {

/// Maps, in one call each, the code that loading and the first blocks run and the read-only data
/// they read (the module's .rodata), both of which the module's link sets apart from the rest of
/// the code and from the interface's files, so that start-up does not take a page fault for
/// every few pages of them. Does nothing where the running binary was not linked that way (test
/// programs, tools) or where the kernel cannot populate a mapping ahead (before Linux 5.14);
/// the pages are then faulted in as they are reached, as without it.
void mapLoadPagesAhead() noexcept;

}  // namespace qen
