// Parameter name remaps declared in mark-up.
#include "Audio/CAudioParamRemapDef.h"

namespace qen {

// Creator of the object: it starts with no pairs; initChilds fills them.
CObject* CAudioParamRemapDef::create() { return new CAudioParamRemapDef; }

CErrorCode CAudioParamRemapDef::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // The list is emptied first, so a repeated initChilds does not add the same pairs twice.
  remaps.clear();
  const CString& orig = getStringAttribute("orig");
  const CString& renamed = getStringAttribute("new");
  if (!orig.isEmpty() && !renamed.isEmpty()) remaps.add(CPair<CString, CString>{orig, renamed});
  const auto& children = getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    const CObject* child = children[i];
    // Only children tagged "content" hold remap text; all other children are skipped.
    if (child->getTag() != "content") continue;
    if (auto err = parseRemapText(child->getStringAttribute("value")))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (remaps.getItemCount() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
  return {};
}

CErrorCode CAudioParamRemapDef::parseRemapText(const CString& text) {
  if (text.isEmpty()) return {};
  CStructArray<CString, 32> items;
  // The separator is ";" when the text holds one, else a blank: "a=b c=d" gives two items, but "a
  // = b c = d" splits into "a", "=", "b", and so on, and fails.
  text.split(items, text.findChar(';') >= 0 ? ';' : ' ', true);
  for (int k = 0; k < items.getItemCount(); ++k) {
    // A piece of white space only is as empty as a piece of nothing ("a = b; ").
    if (items[k].trim().isEmpty()) continue;
    CStructArray<CString, 32> names;
    items[k].split(names, '=', true);
    // "a=b=c" gives three names and "=b" an empty one; both fail for the whole text.
    if (names.getItemCount() != 2 || names[0].trim().isEmpty() || names[1].trim().isEmpty())
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.",
                     text);
    remaps.add(CPair<CString, CString>{names[0].trim(), names[1].trim()});
  }
  return {};
}

}  // namespace qen
