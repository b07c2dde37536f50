#pragma once
// Writes a tree of mark-up nodes in the framework's binary mark-up format, with the writer
// conventions of the format: every distinct string once, index 0 the empty string, indices in
// order of first use in a depth-first walk (tag, name, attribute names and values, then
// children), string bytes stored in ascending byte order. Used by the mark-up compiler and by
// the tests that build documents in memory.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace markup {

/// One node of a document: an object or, with isTemplate, a run-time template whose objects
/// get the tag templateTag. The root's tag and name are not written.
struct Node {
  std::string tag;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Node> children;
  bool isTemplate = false;
  std::string templateTag;
};

/// Compiles one document. A writer is used once; on failure compile returns nothing and error
/// says why (too many strings, attributes or children).
class Writer {
 public:
  std::string error;

  std::vector<unsigned char> compile(const Node& root) {
    index("");  // index 0
    numberBody(root);
    if (strings.size() > 65536) {
      error = "more than 65536 distinct strings";
      return {};
    }
    std::vector<unsigned char> tree;
    put32(tree, 0);  // tag word of the root
    writeNode(tree, root);
    if (!error.empty()) return {};

    const std::uint32_t n = std::uint32_t(strings.size());
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::lexicographical_compare(
          strings[a].begin(), strings[a].end(), strings[b].begin(), strings[b].end(),
          [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    std::vector<std::uint32_t> offsets(n);
    std::vector<unsigned char> bytes;
    std::uint32_t position = 4 * n;
    for (std::uint32_t i : order) {
      offsets[i] = position;
      bytes.insert(bytes.end(), strings[i].begin(), strings[i].end());
      bytes.push_back(0);
      position += std::uint32_t(strings[i].size()) + 1;
    }
    std::vector<unsigned char> out;
    put32(out, n);
    put32(out, position);
    for (std::uint32_t offset : offsets) put32(out, offset);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), tree.begin(), tree.end());
    return out;
  }

  static void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  }
  static void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }

 private:
  std::vector<std::string> strings;
  std::map<std::string, std::uint32_t> indices;

  std::uint32_t index(const std::string& s) {
    auto it = indices.find(s);
    if (it != indices.end()) return it->second;
    const auto i = std::uint32_t(strings.size());
    strings.push_back(s);
    indices.emplace(s, i);
    return i;
  }

  void numberBody(const Node& node) {
    for (const auto& [key, value] : node.attributes) {
      index(key);
      index(value);
    }
    for (const auto& child : node.children) {
      index(child.tag);
      index(child.name);
      if (child.isTemplate) index(child.templateTag);
      numberBody(child);
    }
  }

  void writeOrdinary(std::vector<unsigned char>& out, const Node& node) {
    if (node.attributes.size() > 0xFFFF || node.children.size() > 0xFFFF) {
      error = "object '" + node.name + "' has more than 65535 attributes or children";
      return;
    }
    out.push_back(0);
    put16(out, std::uint32_t(node.attributes.size()));
    for (const auto& [key, value] : node.attributes) {
      put16(out, indices.at(key));
      put16(out, indices.at(value));
    }
    put16(out, std::uint32_t(node.children.size()));
    for (const auto& child : node.children) {
      put16(out, indices.at(child.tag));
      put16(out, indices.at(child.name));
      writeNode(out, child);
    }
  }

  void writeNode(std::vector<unsigned char>& out, const Node& node) {
    if (!node.isTemplate) {
      writeOrdinary(out, node);
      return;
    }
    const std::uint32_t tag = indices.at(node.templateTag);
    std::vector<unsigned char> body;
    put32(body, tag);
    writeOrdinary(body, node);
    out.push_back(1);
    put16(out, tag);
    put32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
};

}  // namespace markup
