// Link definitions of container processes.
#include "Audio/CAudioProcessLinkDef.h"

#include "Core/CStructArray.h"

namespace qen {

CObject* CAudioProcessLinkDef::create() { return new CAudioProcessLinkDef; }

CErrorCode CAudioProcessLinkDef::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // The empty checks come first, so a missing end point gets its own message instead of
  // parseEndpoint's name error.
  if (getStringAttribute("src").isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
  if (getStringAttribute("dst").isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
  if (auto err = parseEndpoint(
          "src", "@qenstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' specified.",
          "@qenstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' specified.",
          srcName, srcPort))
    return err;
  if (auto err = parseEndpoint(
          "dst", "@qenstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' specified.",
          "@qenstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' specified.",
          dstName, dstPort))
    return err;

  const CString& stateText = getStringAttribute("state-id");
  stateId = stateText.getInt(-1);
  // Values below -1 are rejected; -1 itself marks a link that always exists.
  if (stateId < -1)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
                   stateText);

  bypassStateIds.clear();
  CStructArray<CString, 32> pieces;
  getStringAttribute("bypass-state-id").split(pieces, ' ', true);
  for (int i = 0; i < pieces.getItemCount(); ++i) {
    bool ok = false;
    const int id = pieces[i].getInt(-1, &ok);
    // Pieces that do not parse or are negative are dropped without an error: "2 x -1 5" keeps 2
    // and 5.
    if (ok && id >= 0) bypassStateIds.add(id);
  }
  return {};
}

CErrorCode CAudioProcessLinkDef::parseEndpoint(const char* attrName, const char* portError, const char* nameError,
                                               CString& name, std::int32_t& port) const {
  const CString& text = getStringAttribute(attrName);
  const int slash = text.findChar('/');
  // "amp/2" gives port 2 and name "amp"; "amp" with no slash gives port 0. A port text that reads
  // as negative fails.
  port = slash < 0 ? 0 : text.substr(slash + 1).getInt(-1);
  if (port < 0) return QEN_ERR({}, getFullName(), portError, text);
  name = slash < 0 ? text : text.substr(0, slash);
  // A text such as "/2" leaves the name empty and fails with the name error.
  if (name.isEmpty()) return QEN_ERR({}, getFullName(), nameError, text);
  return {};
}

}  // namespace qen
