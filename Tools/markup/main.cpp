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
//   document, at most 65,535 attributes and 65,535 children per element, and at most 256
//   levels of nesting, the document element and the "content" children of text counting as
//   levels (the loader refuses deeper documents).
//
// Writer conventions: every distinct string is stored once, index 0 is the empty string,
// indices follow the order of first use in a depth-first walk (tag, name, attribute names
// and values, then children), and the string bytes are stored in ascending byte order.
//
// Usage: kadrin-markup <input.xml> <output.bin>; on an error it writes a message to standard
// error and exits with a non-zero status.
#include <expat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/MarkupLimits.h"
#include "MarkupWriter.h"

namespace {

using markup::Node;

struct ParseState {
  std::unique_ptr<Node> root;
  // The open elements, outermost first. Only the innermost one gains children, so the
  // addresses of the others stay valid.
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

// Records an error and stops the parser when a node at depth (the document element being
// level 1) would pass the loader's limit; the node tree and the writer recurse per level, so
// nothing deeper may be built.
bool refuseDepth(ParseState& state, std::size_t depth) {
  if (depth <= std::size_t(qen::MaxMarkupDepth)) return false;
  if (state.error.empty())
    state.error = "line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) + ": nested deeper than " +
                  std::to_string(qen::MaxMarkupDepth) + " levels";
  XML_StopParser(state.parser, XML_FALSE);
  return true;
}

void flushText(ParseState& state) {
  std::string text = trim(state.text);
  state.text.clear();
  if (text.empty() || state.stack.empty()) return;
  if (refuseDepth(state, state.stack.size() + 1)) return;
  Node content;
  content.tag = "content";
  content.name = "content";
  content.attributes.emplace_back("value", std::move(text));
  state.stack.back()->children.push_back(std::move(content));
}

void XMLCALL onStart(void* data, const XML_Char* element, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  flushText(state);
  if (refuseDepth(state, state.stack.size() + 1)) return;
  Node node;
  const bool isRoot = !state.root;
  node.tag = isRoot ? "" : element;
  node.isTemplate = !isRoot && std::strcmp(element, "template") == 0;
  bool hasTemplateTag = false;
  for (int i = 0; attributes[i]; i += 2) {
    const std::string key = attributes[i], value = attributes[i + 1];
    if (!isRoot && key == "name") {
      node.name = value;
    } else if (node.isTemplate && key == "tag") {
      node.templateTag = value;
      hasTemplateTag = true;
    } else {
      node.attributes.emplace_back(key, value);
    }
  }
  if (node.isTemplate && !hasTemplateTag && state.error.empty())
    state.error = "line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) +
                  ": <template> needs a \"tag\" attribute";
  if (isRoot) {
    state.root = std::make_unique<Node>(std::move(node));
    state.stack.push_back(state.root.get());
  } else {
    std::vector<Node>& siblings = state.stack.back()->children;
    siblings.push_back(std::move(node));
    state.stack.push_back(&siblings.back());
  }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
  auto& state = *static_cast<ParseState*>(data);
  flushText(state);
  if (!state.stack.empty()) state.stack.pop_back();
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  static_cast<ParseState*>(data)->text.append(s, std::size_t(len));
}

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
  if (XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_ERROR && state.error.empty()) {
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

  markup::Writer writer;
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
