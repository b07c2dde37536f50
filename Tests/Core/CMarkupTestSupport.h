#pragma once
// Builds binary mark-up documents in memory for the loader tests, with the writer conventions
// of the format (index 0 empty, indices in order of first use, string bytes sorted).
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qen::test {

using Bytes = std::vector<unsigned char>;

/// One node of a document: an object or, with isTemplate, a run-time template.
struct MarkupNode {
  std::string tag, name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<MarkupNode> children;
  bool isTemplate = false;
  std::string templateTag;  // tag of the objects made from the template
};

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
  Bytes write(const MarkupNode& root) {
    strings = {""};
    indices = {{"", 0}};
    number(root);
    Bytes tree;
    put32(tree, 0);
    node(tree, root);
    std::vector<std::uint32_t> order(strings.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return strings[a] < strings[b]; });
    std::vector<std::uint32_t> offsets(strings.size());
    Bytes text;
    std::uint32_t position = 4 * std::uint32_t(strings.size());
    for (auto i : order) {
      offsets[i] = position;
      text.insert(text.end(), strings[i].begin(), strings[i].end());
      text.push_back(0);
      position += std::uint32_t(strings[i].size() + 1);
    }
    Bytes out;
    put32(out, std::uint32_t(strings.size()));
    put32(out, position);
    for (auto o : offsets) put32(out, o);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), tree.begin(), tree.end());
    return out;
  }

  static void put16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  }
  static void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  }

 private:
  std::uint16_t index(const std::string& s) {
    auto it = indices.find(s);
    if (it != indices.end()) return it->second;
    strings.push_back(s);
    return indices[s] = std::uint16_t(strings.size() - 1);
  }
  void number(const MarkupNode& n) {
    for (auto& [k, v] : n.attributes) index(k), index(v);
    for (auto& c : n.children) {
      index(c.tag), index(c.name);
      if (c.isTemplate) index(c.templateTag);
      number(c);
    }
  }
  void ordinary(Bytes& out, const MarkupNode& n) {
    out.push_back(0);
    put16(out, std::uint32_t(n.attributes.size()));
    for (auto& [k, v] : n.attributes) put16(out, index(k)), put16(out, index(v));
    put16(out, std::uint32_t(n.children.size()));
    for (auto& c : n.children) {
      put16(out, index(c.tag));
      put16(out, index(c.name));
      node(out, c);
    }
  }
  void node(Bytes& out, const MarkupNode& n) {
    if (!n.isTemplate) return ordinary(out, n);
    Bytes body;
    put32(body, index(n.templateTag));
    ordinary(body, n);
    out.push_back(1);
    put16(out, index(n.templateTag));
    put32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }

  std::vector<std::string> strings;
  std::map<std::string, std::uint16_t> indices;
};

}  // namespace qen::test
