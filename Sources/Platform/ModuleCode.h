#pragma once
// The module's code pages, mapped ahead of their first use.

namespace qen {

/// Maps, in one call, the pages of the code that loading and processing run (the module's
/// .text, which its link sets apart from the interface's code and the cold paths), so that
/// start-up does not take a page fault for every few pages of it. Does nothing where the
/// running binary was not linked that way (test programs, tools) or where the kernel cannot
/// populate a mapping ahead (before Linux 5.14). Returns whether the pages were mapped.
bool mapLoadCodeAhead() noexcept;

}  // namespace qen
