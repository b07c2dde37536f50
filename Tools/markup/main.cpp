// Compiles an XML mark-up document into the framework's binary mark-up format. The build runs
// it on every document a module embeds (kadrin_embed_markup in cmake/KadrinResources.cmake), for
// example Sources/plugins/Kadrin/SharedData.xml.
//
// XML form accepted (UTF-8):
// - The document element stands for the object the document is loaded into: its element name
//   is not used, and its attributes (all of them, "name" included) become that object's.
// - Every other element is one object. The element name is the object's tag as written
//   ("core:object", "ui:knob"; XML namespaces are not processed). The attribute "name" is the
//   object's name under its parent; a name used twice under one parent becomes "name#1",
//   "name#2" and so on when the document is loaded. All other attributes are the object's
//   attributes, in document order. A value may hold references in braces ("{full-name}",
//   "{*/ui.global-data.frames-per-second frames-per-second}"); they are kept as text and
//   expanded when the document is loaded.
// - An attribute whose value is empty or exactly "false" is dropped when the document is
//   loaded, unless the object already has an attribute of that name: leave such attributes
//   out, or write them only to overwrite a value the object already holds.
// - <template name="N" tag="T"> is a run-time template named N: objects made from it at run
//   time get the tag T, and its other attributes and its children are their content. "tag" is
//   required; a template cannot give its objects an attribute named "name" or "tag".
// - Text inside an element, trimmed of surrounding white space, becomes a child of tag
//   "content", name "content" with the attribute "value" holding the text; text between
//   child elements becomes such a child in its place. Text of white space only, comments and
//   processing instructions are ignored.
// - Limits: at most 65,536 distinct strings (tags, names, attribute names and values) per
//   document, and at most 65,535 attributes and 65,535 children per element.
//
// Writer conventions: every distinct string is stored once, index 0 is the empty string,
// indices follow the order of first use in a depth-first walk (tag, name, attribute names
// and values, then children), and the string bytes are stored in ascending byte order.
//
// Usage: kadrin-markup <input.xml> <output.bin>; on an error it writes a message to standard
// error and exits with a non-zero status.
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Node {
  std::string tag;
  std::string name;
  bool isTemplate = false;
  std::string templateTag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<Node>> children;
};

struct ParseState {
  std::unique_ptr<Node> root;
  std::vector<Node*> stack;
  std::string text;
  std::string error;
  XML_Parser parser = nullptr;
};

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

void flushText(ParseState& state) {
  std::string text = trim(state.text);
  state.text.clear();
  if (text.empty() || state.stack.empty()) return;
  auto content = std::make_unique<Node>();
  content->tag = "content";
  content->name = "content";
  content->attributes.emplace_back("value", std::move(text));
  state.stack.back()->children.push_back(std::move(content));
}

void XMLCALL onStart(void* data, const XML_Char* element, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  flushText(state);
  auto node = std::make_unique<Node>();
  const bool isRoot = !state.root;
  node->tag = isRoot ? "" : element;
  node->isTemplate = !isRoot && std::strcmp(element, "template") == 0;
  bool hasTemplateTag = false;
  for (int i = 0; attributes[i]; i += 2) {
    const std::string key = attributes[i], value = attributes[i + 1];
    if (!isRoot && key == "name") {
      node->name = value;
    } else if (node->isTemplate && key == "tag") {
      node->templateTag = value;
      hasTemplateTag = true;
    } else {
      node->attributes.emplace_back(key, value);
    }
  }
  if (node->isTemplate && !hasTemplateTag && state.error.empty())
    state.error = "line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) +
                  ": <template> needs a \"tag\" attribute";
  Node* raw = node.get();
  if (isRoot)
    state.root = std::move(node);
  else
    state.stack.back()->children.push_back(std::move(node));
  state.stack.push_back(raw);
}

void XMLCALL onEnd(void* data, const XML_Char*) {
  auto& state = *static_cast<ParseState*>(data);
  flushText(state);
  state.stack.pop_back();
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  static_cast<ParseState*>(data)->text.append(s, std::size_t(len));
}

class Writer {
 public:
  std::string error;

  std::vector<unsigned char> compile(const Node& root) {
    index("");  // index 0
    numberStrings(root);
    if (strings.size() > 65536) {
      error = "more than 65536 distinct strings";
      return {};
    }
    std::vector<unsigned char> tree;
    put32(tree, 0);  // tag word of the root
    writeNode(tree, root);
    if (!error.empty()) return {};

    std::vector<unsigned char> out;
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
    put32(out, n);
    put32(out, position);
    for (std::uint32_t offset : offsets) put32(out, offset);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), tree.begin(), tree.end());
    return out;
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
      index(child->tag);
      index(child->name);
      if (child->isTemplate) index(child->templateTag);
      numberBody(*child);
    }
  }
  void numberStrings(const Node& root) { numberBody(root); }

  static void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  }
  static void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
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
      put16(out, indices.at(child->tag));
      put16(out, indices.at(child->name));
      writeNode(out, *child);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <input.xml> <output.bin>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string xml = buffer.str();

  ParseState state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  state.parser = parser;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  if (XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_ERROR) {
    std::fprintf(stderr, "%s:%lu: %s\n", argv[1], XML_GetCurrentLineNumber(parser),
                 XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
    return 1;
  }
  XML_ParserFree(parser);
  if (!state.error.empty() || !state.root) {
    std::fprintf(stderr, "%s: %s\n", argv[1], state.error.empty() ? "empty document" : state.error.c_str());
    return 1;
  }

  Writer writer;
  const auto bytes = writer.compile(*state.root);
  if (!writer.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], writer.error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
