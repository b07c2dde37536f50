// Schemes: an attribute of a follower keeps following an attribute of another object.
#include "Core/CObject.h"
#include "Core/CStructArray.h"

namespace qen {

namespace {

// The scheme object a first piece names: "/name" from this object, otherwise a child of this
// object or of its nearest ancestor having one of that base name (lowest key).
CObject* findSchemeObject(const CObject* self, const CString& piece) {
  if (piece.getLength() > 0 && piece[0] == '/') return self->findObjectInternal(piece.substr(1));
  if (piece.findChar('#') >= 0) return nullptr;  // base names only, no key selectors
  for (const CObject* o = self; o; o = o->getParent())
    if (CObject* child = o->getNamedChild(piece)) return child;
  return nullptr;
}

}  // namespace

bool CObject::followsScheme(const CObject* other) const {
  if (this == other) return true;
  for (auto it = schemes.begin(); it != schemes.end(); ++it)
    if (it.key()->followsScheme(other)) return true;
  return false;
}

const CString& CObject::attachScheme(const CString& name, const CString& link) {
  CStructArray<CString, 32> pieces;
  link.split(pieces, ' ', true);
  if (pieces.getItemCount() < 2) return CString::EmptyString;
  CObject* scheme = findSchemeObject(this, pieces[0]);
  if (!scheme || scheme->readOnly || scheme == this) return CString::EmptyString;
  // A link that would close a cycle would make one set propagate without end.
  if (scheme->followsScheme(this)) {
    logLine("Circular scheme reference '" + pieces[0] + "' refused.");
    return CString::EmptyString;
  }
  scheme->schemeUsers[cptr<CObject*>(this)][pieces[1]] = name;
  schemes[cptr<CObject*>(scheme)] = 0;
  if (pieces[1] == "scheme") return CString::EmptyString;
  return scheme->getStringAttribute(pieces[1]);
}

CErrorCode CObject::processSchemeAttribute(const CString& value, bool now) {
  CStructArray<CString, 32> pieces;
  value.split(pieces, ' ', true);
  if (pieces.getItemCount() == 0) return {};
  CObject* scheme = findSchemeObject(this, pieces[0]);
  if (!scheme) return {};
  if (scheme->readOnly)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme '%1' is an error.",
                   pieces[0]);
  if (scheme->followsScheme(this))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.",
                   pieces[0]);

  CMap<CString, CString>& links = scheme->schemeUsers[cptr<CObject*>(this)];
  // Both sides at once: when a copy below fails, the release of this object must still find
  // the scheme to leave, and a later link must still see this one when it looks for a cycle.
  schemes[cptr<CObject*>(scheme)] = 0;
  if (pieces.getItemCount() == 1) {
    for (auto it = scheme->attributes.begin(); it != scheme->attributes.end(); ++it) {
      // The full name is this object's identity in its parent's tables, not a value to follow.
      if (it.key() == "full-name") continue;
      if (auto err = setAttribute(it.key(), it.value(), now)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  } else {
    for (int i = 1; i < pieces.getItemCount(); ++i) {
      CStructArray<CString, 32> parts;
      pieces[i].split(parts, '=', true);
      if (parts.getItemCount() == 0) continue;
      const CString& source = parts[0];
      const CString& target = parts.getItemCount() > 1 ? parts[1] : parts[0];
      links[source] = target;
      if (source == "scheme") continue;
      if (CAttribute* attribute = scheme->findAttribute(source)) {
        if (auto err = setAttribute(target, *attribute, now)) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }
  return {};
}

CErrorCode CObject::onSchemeAttributeChange(CObject*, const CString& name, const CAttribute& value) {
  if (auto err = setAttribute(name, value, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
