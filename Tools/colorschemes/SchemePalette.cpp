// The interface's palette built from its mark-up.
#include "colorschemes/SchemePalette.h"

#include <cstdio>

#include "Core/CMap.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CObjectHandlers.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CColor.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CValueList.h"
#include "factorybank/TableText.h"

namespace qen::colorschemes {
namespace {

using tabletext::utf8;

// The name under which load registers the compiled palette with CResourceReader and then reads it
// back through root->loadXMLData; both calls must use this same name.
const char* const DocumentName = "colorschemes/Palette.xml";

/// The palette's node below the document: the first of tag "ui:dynamic-palette", depth first.
const markup::Node* findPalette(const markup::Node& node) {
  // Depth first, a node before its children: a palette inside an earlier subtree wins over one in
  // a later sibling, and nullptr comes back only when no node of the whole tree has the tag.
  if (node.tag == "ui:dynamic-palette") return &node;
  for (const markup::Node& child : node.children)
    if (const markup::Node* found = findPalette(child)) return found;
  return nullptr;
}

/// The palette without the children that need the audio side.
markup::Node withoutParams(const markup::Node& node) {
  // The copy keeps the node's own fields, then its children are rebuilt one by one so that every
  // "ui:ui-param" is dropped at any depth, not just directly below the palette.
  markup::Node copy = node;
  copy.children.clear();
  for (const markup::Node& child : node.children)
    if (child.tag != "ui:ui-param") copy.children.push_back(withoutParams(child));
  return copy;
}

void registerCreators() {
  // Static because each creator keeps the pointer &handlers[i] after this function returns; entry
  // i belongs to row i.
  static CObjectHandlers handlers[4];
  // The default handlers are reset and filled afresh before any tag's creator is registered.
  CObject::DefHandlers = CObjectHandlers();
  CObject::registerHandlers(CObject::DefHandlers);
  const struct {
    const char* tag;
    CObject* (*create)();
    void (*reg)(CObjectHandlers&);
  } rows[] = {{"core:object", &CObject::create, &CObject::registerHandlers},
              {"ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerHandlers},
              {"ui:dynamic-palette", &CDynamicPalette::create, &CObject::registerHandlers},
              {"ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers}};
  // Fills each row's handler table with its reg function and registers the tag's creator with it,
  // so that loading the compiled mark-up can build objects of these tags.
  for (int i = 0; i < 4; ++i) {
    rows[i].reg(handlers[i]);
    CObject::Creators[CString(rows[i].tag)] = CObjectCreator{rows[i].create, &handlers[i]};
  }
}

// Error for checkSettings: color is the colour's name, setting the attribute name, expected the
// scheme's value already turned into text by numberText or toneText.
CErrorCode settingError(const std::string& color, const char* setting, const std::string& expected) {
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CSchemePalette_checkSettings_Differs The mark-up's colour '%1' has another %2 than the "
                 "default scheme's (%3).",
                 utf8(color), CString(setting), utf8(expected));
}

// Six lower-case hex digits, zero-padded: 0x1A2B3C gives "1a2b3c" and 255 gives "0000ff"; a
// negative tone, the table's "-", gives "-".
std::string toneText(int tone) {
  if (tone < 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%06x", tone);
  return text;
}

// "%g" keeps six significant digits: 0.5 gives "0.5", 1e-7 gives "1e-07".
std::string numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// Registering here makes the creators ready before load compiles and reads the document.
CSchemePalette::CSchemePalette() { registerCreators(); }

// Releases the root tree, then resets the static shared tree, including one that load created.
CSchemePalette::~CSchemePalette() {
  if (root) root->release();
  CObject::SharedObject.reset();
}

// Order matters: find and strip the palette, compile it, register the bytes, make sure a shared
// tree exists, then build the root and look up the palette object.
CErrorCode CSchemePalette::load(const markup::Node& document) {
  const markup::Node* found = findPalette(document);
  if (!found)
    return QEN_ERR({}, getFullName(), "@qenstr_CSchemePalette_load_NoPalette The interface has no \"ui:dynamic-palette\".");
  // The palette stands under "ui" as in the interface, so that its colours find it by name.
  markup::Node ui{"core:object", "ui", {}, {withoutParams(*found)}, false, {}};
  // The compiled document's only child is the "ui" object holding the stripped palette; failure
  // shows up in writer.error rather than a returned code, so it is checked right after.
  markup::Writer writer;
  compiled = writer.compile(markup::Node{"", "", {}, {std::move(ui)}, false, {}});
  if (!writer.error.empty())
    return QEN_ERR({}, getFullName(), "@qenstr_CSchemePalette_load_Compile The palette cannot be compiled: %1.",
                   utf8(writer.error));
  // The bytes stay in the member compiled, so they outlive this call.
  CResourceReader::registerResource(CString(DocumentName), compiled.data(), int(compiled.size()));
  // Without a shared tree every object built becomes read-only, as the shared tree itself is:
  // an empty one lets the colours take the schemes' settings.
  if (!CObject::SharedObject.get()) {
    CObject* shared = new CObject;
    shared->initRoot(nullptr);
    CObject::SharedObject.reset(shared);
  }
  // The root gets its own notify server, unlike the shared tree above, whose initRoot is passed
  // nullptr.
  root = new CObject;
  root->initRoot(new CNotifyServer);
  if (auto err = root->loadXMLData(CString(DocumentName), false)) return QEN_ERR(std::move(err), getFullName(), "");
  // Looks up "ui." plus the found node's name, e.g. "ui.palette"; a missing object, or one that is
  // no CDynamicPalette, leaves palette null and load fails.
  palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.") + utf8(found->name)));
  if (!palette)
    return QEN_ERR({}, getFullName(), "@qenstr_CSchemePalette_load_NotBuilt The palette was not built.");
  return {};
}

// Needs a successful load. Walks the colours in the map's order and keeps those whose
// "is-editable" attribute is true, skipping null entries.
std::vector<std::string> CSchemePalette::getEditableNames() const {
  std::vector<std::string> names;
  const auto& colors = palette->getColorsByName();
  for (auto it = colors.begin(); it != colors.end(); ++it) {
    if (!it.value() || !it.value()->getBoolAttribute("is-editable")) continue;
    CByteBuffer bytes;
    it.key().convertToUTF8(bytes);
    // A null data pointer is taken as an empty name.
    names.emplace_back(bytes.getData() ? reinterpret_cast<const char*>(bytes.getData()) : "");
  }
  return names;
}

// For each colour of scheme in turn, the palette must have a colour of that name; then the three
// numbers are compared exactly and the three tones after parsing the palette's hex strings. The
// first difference ends the check with its error.
CErrorCode CSchemePalette::checkSettings(const CScheme& scheme) const {
  for (const CSchemeColor& wanted : scheme.colors) {
    auto found = palette->getColorsByName().find(utf8(wanted.name));
    if (found == palette->getColorsByName().end() || !found.value())
      return QEN_ERR({}, getFullName(), "@qenstr_CSchemePalette_checkSettings_Unknown The palette has no colour '%1'.",
                     utf8(wanted.name));
    const CDynamicColor* color = found.value();
    const struct {
      const char* name;
      double value;
    } numbers[] = {{"brightness", wanted.brightness}, {"contrast", wanted.contrast}, {"opacity", wanted.opacity}};
    for (const auto& number : numbers)
      if (color->getDoubleAttribute(number.name) != number.value)
        return settingError(wanted.name, number.name, numberText(number.value));
    const struct {
      const char* name;
      int value;
    } tones[] = {{"tone", wanted.tone}, {"tone2", wanted.tone2}, {"tone3", wanted.tone3}};
    for (const auto& tone : tones)
      if (CColor::convertHexToColor(color->getStringAttribute(tone.name)) != tone.value)
        return settingError(wanted.name, tone.name, toneText(tone.value));
  }
  return {};
}

// Encodes scheme with writeSchemeRecord, moves the bytes out and has the palette load them, which
// recomputes its colours.
CErrorCode CSchemePalette::apply(const CScheme& scheme) {
  CWriteSeqBuffer record(4096);
  if (auto err = writeSchemeRecord(scheme, record)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer bytes;
  if (auto err = record.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = palette->loadScheme(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The record comes from the palette, not from the table, so it reflects the state the last apply
// left.
CErrorCode CSchemePalette::writeScheme(CByteBuffer& bytes) const {
  CWriteSeqBuffer record(4096);
  if (auto err = palette->writeScheme(record)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = record.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Only moving the bytes out reports an error here.
CErrorCode CSchemePalette::writeCache(CByteBuffer& bytes) const {
  CWriteSeqBuffer cache(4096);
  palette->writeCache(cache);
  if (auto err = cache.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen::colorschemes
