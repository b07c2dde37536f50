#pragma once
// Builds binary mark-up documents in memory for the loader tests, with the mark-up compiler's
// own writer (writer conventions of the format: index 0 empty, indices in order of first use,
// string bytes sorted).
#include <string>
#include <utility>
#include <vector>

#include "markup/MarkupWriter.h"

namespace qen::test {

using Bytes = std::vector<unsigned char>;

/// One node of a document: an object or, with isTemplate, a run-time template.
using MarkupNode = markup::Node;

inline MarkupNode object(std::string tag, std::string name,
                         std::vector<std::pair<std::string, std::string>> attributes = {},
                         std::vector<MarkupNode> children = {}) {
  return MarkupNode{std::move(tag), std::move(name), std::move(attributes), std::move(children), false, {}};
}

inline MarkupNode templ(std::string name, std::string templateTag,
                        std::vector<std::pair<std::string, std::string>> attributes = {},
                        std::vector<MarkupNode> children = {}) {
  return MarkupNode{"template", std::move(name), std::move(attributes), std::move(children), true,
                    std::move(templateTag)};
}

/// Writes the document whose root node holds the given attributes and children.
class MarkupWriter {
 public:
  Bytes write(const MarkupNode& root) { return markup::Writer().compile(root); }
};

}  // namespace qen::test
