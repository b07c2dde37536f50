// Object attributes: setting from text, attributes, pointers and numbers, the class setters that
// follow every set, and the substitution of references in braces.
#include "Core/CObject.h"

#include <cstdint>

namespace qen {

namespace {

// More passes than this means a reference keeps reproducing itself.
constexpr int MaxSubstitutionPasses = 1000;
// Far above any real attribute: a longer result means references that multiply each other.
constexpr int MaxSubstitutedLength = 1 << 20;

// True when the text holds a "{" with a "}" after its last "{": something to substitute.
bool hasCompleteReference(const CString& text) {
  // Taking the last "{" finds the innermost reference first: in "a{b{c}}" it picks the "{" before
  // c and then the "}" right after it. A "}" that comes only before the last "{" does not count,
  // so "x}{y" has nothing to substitute.
  const int open = text.rfindChar('{');
  return open >= 0 && text.findChar('}', open + 1) >= 0;
}

// The attribute of name (a string or a plain text, which is compared without building a
// string), or null.
template <class Name>
CAttribute* lookUp(const CEventParams& attributes, const Name& name) {
  auto* node = attributes.findNode(name);
  return node ? &node->value : nullptr;
}

}  // namespace

CAttribute* CObject::findAttribute(const CString& name) const { return lookUp(attributes, name); }
CAttribute* CObject::findAttribute(const char* name) const { return lookUp(attributes, name); }

CErrorCode CObject::callAttributeHandler(const CString& name, CAttribute& attribute, bool now) {
  // An attribute whose setter is already cached skips the class table. Otherwise the setter is
  // looked up by name once and stored in the attribute. A missing table or an unknown name means
  // there is no setter, which is not an error.
  if (!(attribute.getFlags() & CAttribute::hasSetter)) {
    if (!attributeSetters) return {};
    auto it = attributeSetters->find(name);
    if (it == attributeSetters->end()) return {};
    attribute.setSetter(it.value());
  }
  // With now set, the setter runs at once and any error is wrapped with this object's full name.
  // Without it, the attribute is queued for later.
  if (now) {
    if (auto err = attribute.getSetter()(this, attribute)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // Queued attributes are chained through themselves, with pendingSetters as the head and
  // markPending receiving the old head. The pending check links an attribute in only once, however
  // often it is set while queued.
  if (!attribute.isPendingSetter()) {
    attribute.markPending(pendingSetters);
    pendingSetters = &attribute;
  }
  return {};
}

CErrorCode CObject::updateSchemedObjects(const CString& name, const CAttribute& value) {
  // Each follower has a rename table. An empty table forwards every attribute under its own name.
  // A non-empty one forwards only listed names, under the mapped name: with {color→tint}, "color"
  // arrives as "tint" and "size" is skipped. The first error stops the loop, so later followers
  // are not told.
  for (auto it = schemeUsers.begin(); it != schemeUsers.end(); ++it) {
    CObject* follower = it.key();
    const CMap<CString, CString>& names = it.value();
    if (names.count == 0) {
      if (auto err = follower->onSchemeAttributeChange(this, name, value))
        return QEN_ERR(std::move(err), getFullName(), "");
    } else {
      auto mapped = names.find(name);
      if (mapped == names.end()) continue;
      if (auto err = follower->onSchemeAttributeChange(this, mapped.value(), value))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

CErrorCode CObject::afterAttributeSet(const CString& name, CAttribute& attribute, bool now) {
  // Most objects' classes have no setters and most objects have no followers: neither is
  // called then.
  if ((attribute.getFlags() & CAttribute::hasSetter) || (attributeSetters && attributeSetters->count != 0))
    if (auto err = callAttributeHandler(name, attribute, now)) return QEN_ERR(std::move(err), getFullName(), "");
  // Followers are told even when the class has no setter for this attribute.
  if (schemeUsers.count != 0)
    if (auto err = updateSchemedObjects(name, attribute)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::setAttribute(const CString& name, const CString& value, bool now) {
  // Read-only objects and empty names return success without storing anything.
  if (readOnly || name.isEmpty()) return {};
  if (hasCompleteReference(value)) {
    // Substituted, the value holds no complete reference any more.
    CString text;
    if (auto err = substitute(name, value, text)) return QEN_ERR(std::move(err), getFullName(), "");
    // After substitute the text holds no complete reference, so this call takes the storing branch
    // and the recursion is one level deep.
    return setAttribute(name, text, now);
  }
  // A value without references, nearly every one the mark-up holds, is stored without a copy
  // and without a string to substitute into.
  CAttribute& attribute = attributes[name];
  attribute.assignOptimal(value);
  if (auto err = afterAttributeSet(name, attribute, now)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::setAttribute(const CString& name, const CAttribute& value, bool now) {
  if (readOnly || name.isEmpty()) return {};
  // Only String attributes carrying text are checked for references; every other value is copied
  // as it is.
  if (value.getType() == CAttribute::String && (value.getFlags() & CAttribute::hasText)) {
    CString original;
    value.getStringConst(original, CString::EmptyString);
    if (hasCompleteReference(original)) {
      CString text;
      if (auto err = substitute(name, original, text)) return QEN_ERR(std::move(err), getFullName(), "");
      CAttribute& attribute = attributes[name];
      attribute.assignOptimal(text);
      if (auto err = afterAttributeSet(name, attribute, now)) return QEN_ERR(std::move(err), getFullName(), "");
      return {};
    }
  }
  CAttribute& attribute = attributes[name];
  // The value may be this very stored attribute, for example one obtained through
  // findAttribute(name). Self-assignment is skipped, but the setter and followers still run.
  if (&attribute != &value) attribute.assignValues(value);
  if (auto err = afterAttributeSet(name, attribute, now)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::setAttribute(const CString& name, void* pointer, bool now) {
  if (readOnly || name.isEmpty()) return {};
  CAttribute& attribute = attributes[name];
  attribute.assignPointer(pointer);
  if (auto err = afterAttributeSet(name, attribute, now)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

template <typename T>
CErrorCode CObject::setAttributePlain(const CString& name, T value, bool now) {
  if (readOnly || name.isEmpty()) return {};
  CAttribute& attribute = attributes[name];
  attribute = value;
  // Unlike afterAttributeSet, both steps run unguarded. Each returns at once when there is no
  // setter or no follower.
  if (auto err = callAttributeHandler(name, attribute, now)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateSchemedObjects(name, attribute)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// These instantiations let other files call setAttributePlain for int and double without seeing
// the template's body.
template CErrorCode CObject::setAttributePlain<int>(const CString&, int, bool);
template CErrorCode CObject::setAttributePlain<double>(const CString&, double, bool);

CErrorCode CObject::setAttribute(const CString& name, int value, bool now) {
  if (auto err = setAttributePlain<int>(name, value, now)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CObject::setAttribute(const CString& name, double value, bool now) {
  if (auto err = setAttributePlain<double>(name, value, now)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

int CObject::getIntAttribute(const CString& name) const { return attributeInt(findAttribute(name)); }
int CObject::getIntAttribute(const char* name) const { return attributeInt(findAttribute(name)); }
bool CObject::getBoolAttribute(const CString& name) const { return attributeBool(findAttribute(name)); }
bool CObject::getBoolAttribute(const char* name) const { return attributeBool(findAttribute(name)); }
double CObject::getDoubleAttribute(const CString& name) const { return attributeDouble(findAttribute(name)); }
double CObject::getDoubleAttribute(const char* name) const { return attributeDouble(findAttribute(name)); }
const CString& CObject::getStringAttribute(const CString& name) const { return attributeString(findAttribute(name)); }
const CString& CObject::getStringAttribute(const char* name) const { return attributeString(findAttribute(name)); }

const CString& CObject::getSubstAttr(const CString& ref, const CString& name, const CString& def,
                                     bool ownOnly) const {
  // An empty ref falls back to the attribute's own name. A key starting with "/" names an object:
  // "/panel size" reads "size" from panel, and "/panel" reads name from panel.
  const CString& key = ref.isEmpty() ? name : ref;
  const CObject* start = this;
  CString attributeName;
  if (key.getLength() > 0 && key[0] == '/') {
    const int blank = key.findChar(' ');
    // For "/panel size", blank is 6, so substr(1, 5) gives "panel" and substr(7) gives "size".
    const CString objectName = blank < 0 ? key.substr(1) : key.substr(1, blank - 1);
    attributeName = blank < 0 ? name : key.substr(blank + 1);
    start = findObjectInternal(objectName);
    if (!start) return def;
  } else {
    attributeName = key;
  }
  // With ownOnly only the start object is checked. Otherwise the parent chain is walked and the
  // nearest holder wins. def is returned when nobody holds the attribute or when the named object
  // is not found.
  for (const CObject* o = start; o; o = ownOnly ? nullptr : o->parent) {
    if (CAttribute* attribute = o->findAttribute(attributeName)) return attribute->getString();
  }
  return def;
}

CErrorCode CObject::substitute(const CString& name, const CString& value, CString& out) {
  // Each pass replaces the rightmost innermost complete reference. Nested references therefore
  // resolve from the inside out, and a result that itself contains a reference is handled in a
  // later pass.
  out = value;
  for (int pass = 0; hasCompleteReference(out); ++pass) {
    // Reaching the pass limit while references remain is reported as an error instead of looping
    // on.
    if (pass == MaxSubstitutionPasses)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CObject_setAttribute_EndlessSubstitution References in the value of '%1' keep "
                     "reproducing themselves: '%2'.",
                     name, value);
    const int open = out.rfindChar('{');
    const int close = out.findChar('}', open + 1);
    // Only a "?" before the closing "}" splits reference from default. "{width?10}" gives ref
    // "width" and def "10", while "{width}" gives an empty def.
    int question = out.findChar('?', open + 1);
    if (question < 0 || question > close) question = close;
    const CString ref = out.substr(open + 1, question - open - 1);
    const CString def = question < close ? out.substr(question + 1, close - question - 1) : CString();
    CString result;
    if (ref.isEmpty()) {
      // The new value is not stored yet, so "{}" or "{?5}" reads the object's current value of
      // this same attribute, or an ancestor's, or else the default.
      result = getSubstAttr(name, name, def, false);
    } else if (ref[0] == '@') {
      // "@" limits the search to one object: "{@size}" looks only here, and "{@/panel size}" looks
      // only at panel.
      result = getSubstAttr(ref.substr(1), name, def, true);
    } else if (ref[0] == '*') {
      // The rest after "*" goes to attachScheme, and whatever it returns replaces the reference.
      result = attachScheme(name, ref.substr(1));
    } else {
      result = getSubstAttr(ref, name, def, false);
    }
    // Checked before the replacement is made, so the result never exists beyond the cap.
    if (std::int64_t(out.getLength()) - (close - open + 1) + result.getLength() > MaxSubstitutedLength)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CObject_setAttribute_SubstitutionTooLong References in the value of '%1' make it "
                     "longer than %2 characters.",
                     name, CString::itos(MaxSubstitutedLength, 0, 10));
    out.replace(open, close - open + 1, result);
  }
  return {};
}

}  // namespace qen
