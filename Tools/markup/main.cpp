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
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "MarkupReader.h"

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
  markup::Node root;
  std::string error;
  if (!markup::readMarkup(buffer.str(), argv[1], root, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  markup::Writer writer;
  const auto bytes = writer.compile(root);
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
