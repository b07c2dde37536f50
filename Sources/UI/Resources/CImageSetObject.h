#pragma once
// The mark-up object (tag "imageset") that owns one image set, loaded from the resource named
// by its attribute "file" while the shared tree is built; views find their images through it.
#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Other/CImageSet.h"

namespace qen {

/// Holds one image set or none; read-only, with its set, once the shared tree is built.
class CImageSetObject : public CObject {
 public:
  /// A new object without a set; null when memory runs out.
  static CObject* create();
  /// CObject's handlers plus the setter of "file".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Setter of "file": runs attrFile.
  static CErrorCode _attrFile(CObject* object, CAttribute& attribute);
  /// The image at the start of the named range of the image-set object that setName denotes
  /// in the shared tree; null unless it is an image-set object holding a set. An index outside
  /// the set or an empty slot gives, with fallBack, the image in slot 0 (null when there is
  /// none), else null.
  static CImage* findImage(const CString& setName, const CString& rangeName, bool fallBack);

  /// Frees the set.
  ~CImageSetObject() override = default;

  /// Loads a new set from the resource the attribute names (see replaceSetFromFile); on failure
  /// the set held before stays and the error carries the object's full name.
  virtual CErrorCode attrFile(CAttribute& attribute);

  /// The set held, or null.
  CImageSet* getImageSet() const noexcept { return imageSet.get(); }

 private:
  CPtrKeeper<CImageSet*> imageSet;
};

}  // namespace qen
