/*
 * Links an image-set object's "file" attribute to its load-on-first-use set, as the brush-set
 * object does. findImage is the lookup views use: it finds a named image-set object in the shared
 * tree, loads its set if needed, and returns the image at the start of a named range.
 */
#include "UI/Resources/CImageSetObject.h"

#include <utility>

namespace qen {

CObject* CImageSetObject::create() { return new CImageSetObject; }

void CImageSetObject::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("file", &CImageSetObject::_attrFile);
}

// Any error from attrFile is extended with this object's full name before it goes back to the
// setter's caller.
CErrorCode CImageSetObject::_attrFile(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CImageSetObject*>(object)->attrFile(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CImageSetObject::attrFile(CAttribute& attribute) {
  imageSet.setFile(*this, attribute);
  return {};
}

CImageSet* CImageSetObject::getImageSet() const {
  return imageSet.get(*this, [this](CErrorCode err) { return QEN_ERR(std::move(err), getFullName(), ""); });
}

CImage* CImageSetObject::findImage(const CString& setName, const CString& rangeName, bool fallBack) {
  CObject* shared = SharedObject.get();
  // Without a shared tree nothing can be found, whatever the names.
  if (!shared) return nullptr;
  // setName may denote an object of another kind; the cast turns that into null rather than a
  // wrong set.
  auto* object = dynamic_cast<CImageSetObject*>(shared->findObjectInternal(setName));
  const CImageSet* found = object ? object->getImageSet() : nullptr;
  if (!found) return nullptr;
  const CImageSet& set = *found;
  // The range's start index goes straight to getImage; an unknown range or empty slot gives null,
  // which only fallBack turns into slot 0.
  if (CImage* image = set.getImage(set.getRangeStartIndex(rangeName))) return image;
  return fallBack ? set.getImage(0) : nullptr;
}

}  // namespace qen
