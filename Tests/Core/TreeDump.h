#pragma once
// A whole object tree as text, for tests that compare trees built in different ways.
#include <string>

#include "Core/CObject.h"

namespace qen::test {

/// One line per object, depth first: its tag, its full name and its attributes (name=text).
inline std::string dumpTree(const CObject& object) {
  auto text = [](const CString& s) { return std::string(reinterpret_cast<const char*>(s.convertToASCII().narrowData())); };
  std::string out = text(object.getTag()) + " " + text(object.getFullName());
  for (auto it = object.getAttributes().begin(); it != object.getAttributes().end(); ++it)
    out += " " + text(it.key()) + "=" + text(it.value().getString());
  out += "\n";
  for (int i = 0; i < object.getChilds().getItemCount(); ++i) out += dumpTree(*object.getChilds()[i]);
  return out;
}

}  // namespace qen::test
