/*
 * Reads and writes a palette as a versioned stream and turns a name and a position into a colour.
 * The stream holds a version word, a colour count with name and colour pairs, then a gradient
 * count with name and size pairs. loadSetFromStream fills the colour map and only then derives the
 * default colour through findColor, so every colour must be read before that lookup. findColor
 * follows gradient names to member names of the form name|index until it reaches a plain colour.
 */
#include "Other/CPalette.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Core/CConsole.h"

namespace qen {

CErrorCode CPalette::loadSetFromStream(CInputStream* stream) {
  colors.clear();
  int version = 0, colorCount = 0, gradientCount = 0;
  if (auto err = stream->readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  if (version != 1) return {};
  if (auto err = stream->readInt32(colorCount)) return QEN_ERR(std::move(err), getFullName(), "");
  // A zero or negative count reads no colours.
  for (int i = 0; i < colorCount; ++i) {
    CString name;
    CColor color;
    if (auto err = stream->readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = color.readFromStream(*stream)) return QEN_ERR(std::move(err), getFullName(), "");
    colors[name] = color;
  }
  // The lookup runs after every colour is read, so "Default" may appear anywhere in the list; if
  // it is missing, the lookup logs and yields the current default colour.
  defaultColor = findColor("Default", 0.0);
  if (auto err = stream->readInt32(gradientCount)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < gradientCount; ++i) {
    CString name;
    int count = 0;
    if (auto err = stream->readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream->readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
    // The size is kept as read, including zero or negative values.
    gradients[name] = count;
  }
  return {};
}

CErrorCode CPalette::storeSetToStream(COutputStream* stream) const {
  if (auto err = stream->writeDWord32LE(1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream->writeDWord32LE(colors.count)) return QEN_ERR(std::move(err), getFullName(), "");
  // The map's iteration order sets the order of the entries in the stream.
  for (auto it = colors.begin(); it != colors.end(); ++it) {
    if (auto err = stream->writeString(it.key())) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = it.value().writeToStream(*stream)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = stream->writeDWord32LE(gradients.count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = gradients.begin(); it != gradients.end(); ++it) {
    if (auto err = stream->writeString(it.key())) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream->writeDWord32LE(it.value())) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

const CColor& CPalette::findColor(const CString& name, double position) const {
  // A gradient member is looked up like any name, so it may itself be a gradient; a loop
  // instead of recursion keeps a chain of such declarations off the stack.
  CString lookup = name;
  // Example: "Ramp" declared with 5 members and position 0.5 gives round(0.5 × 4) = 2, so the next
  // lookup is "Ramp|2"; if that is itself a gradient, later rounds use position 0 and take its
  // first member.
  for (;;) {
    if (auto* color = colors.findNode(lookup)) return color->value;
    auto* gradient = gradients.findNode(lookup);
    if (!gradient) break;
    // The member nearest the position, halves away from zero; one beyond the int range cannot
    // exist, so the nearest one that can is looked up.
    double member = std::round(position * (gradient->value - 1.0));
    // A NaN position, or an infinite one against a gradient of one member (infinity × 0), picks
    // member 0.
    if (std::isnan(member)) member = 0.0;
    member = member < INT_MIN ? INT_MIN : member > INT_MAX ? INT_MAX : member;
    lookup = lookup + "|" + CString::itos(static_cast<int>(member));
    position = 0.0;
  }
  // snprintf terminates the line inside the buffer, so a very long name is cut short in the log.
  char line[1024];
  std::snprintf(line, sizeof line, "Color not found: '%s'",
                reinterpret_cast<const char*>(lookup.convertToASCII().narrowData()));
  CConsole::writeToLog(line);
  return defaultColor;
}

}  // namespace qen
