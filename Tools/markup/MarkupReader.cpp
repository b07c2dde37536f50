// Reading XML mark-up into mark-up nodes with expat.
#include "MarkupReader.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/MarkupLimits.h"

namespace markup {
namespace {

// Holds what the expat callbacks share while one document is read: the root once the document
// element opens, the open elements, the text gathered since the last element event, the first
// refusal message, and the parser used for line numbers.
struct ParseState {
  std::unique_ptr<Node> root;
  // The open elements, outermost first. Only the innermost one gains children, so the
  // addresses of the others stay valid.
  std::vector<Node*> stack;
  std::string text;
  std::string error;
  XML_Parser parser = nullptr;
};

// Returns an empty string for white-space-only input, which flushText treats as no text.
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

// Turns the text gathered since the last tag into a "content" child of the innermost open element,
// one level below it. Text outside the document element is dropped.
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
  // Pending text is flushed first, so that it lands among the children before this element, in
  // document order.
  flushText(state);
  if (refuseDepth(state, state.stack.size() + 1)) return;
  Node node;
  // The first element opened is the document element: its tag stays empty, and its "name" is kept
  // as an ordinary attribute.
  const bool isRoot = !state.root;
  node.tag = isRoot ? "" : element;
  node.isTemplate = !isRoot && std::strcmp(element, "template") == 0;
  bool hasTemplateTag = false;
  // expat passes the attributes as a null-terminated array of alternating names and values.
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
  // A missing "tag" is recorded without stopping the parser; only the first message is kept.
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
  // expat may split one run of text over several calls, and s is not zero-terminated, so exactly
  // len bytes are appended.
  static_cast<ParseState*>(data)->text.append(s, std::size_t(len));
}

}  // namespace


bool readMarkup(const std::string& xml, const std::string& source, Node& root, std::string& error) {
  ParseState state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  state.parser = parser;
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  // Stopping the parser also makes XML_Parse fail, so a recorded refusal is checked first and wins
  // over expat's own message.
  if (XML_Parse(parser, xml.data(), int(xml.size()), 1) == XML_STATUS_ERROR && state.error.empty()) {
    error = source + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
            XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return false;
  }
  XML_ParserFree(parser);
  if (!state.error.empty() || !state.root) {
    error = source + ": " + (state.error.empty() ? std::string("empty document") : state.error);
    return false;
  }
  root = std::move(*state.root);
  return true;
}

}  // namespace markup
