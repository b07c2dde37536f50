#pragma once
// Limits of the binary mark-up format that the loader enforces and the mark-up compiler
// (Tools/markup) keeps to, so that every document the build accepts is one the loader reads.

namespace qen {

/// Deepest nesting of nodes the loader reads, the document's root node being level 1; a
/// deeper document is taken for a damaged one rather than risking the stack.
constexpr int MaxMarkupDepth = 256;

}  // namespace qen
