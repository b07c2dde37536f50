#pragma once
// Reads an XML mark-up document (the form described at the top of Tools/markup/main.cpp) into a
// tree of mark-up nodes, ready for markup::Writer. Used by the mark-up compiler and by the build
// tools that take parts of a document.
#include <string>

#include "MarkupWriter.h"

namespace markup {

/// Parses xml into root. On failure returns false and error says why, starting with source
/// (the file name): "source:line: message" for XML that is not well-formed, "source: message"
/// for a document the format refuses.
bool readMarkup(const std::string& xml, const std::string& source, Node& root, std::string& error);

}  // namespace markup
