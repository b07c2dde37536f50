#pragma once
// The mark-up object (tag "imageset") that owns one image set, loaded from the resource named
// by its attribute "file" when the set is first asked for; views find their images through it.
#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Other/CImageSet.h"
#include "UI/Resources/ResourceSetFile.h"

namespace qen {

/// Holds one image set or none. Building the object reads nothing; the set is read and checked
/// at its first use, from any thread, and then only read.
class CImageSetObject : public CObject {
 public:
  /// A new object without a set; null when memory runs out.
  static CObject* create();
  /// CObject's handlers plus the setter of "file".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Setter of "file": runs attrFile.
  static CErrorCode _attrFile(CObject* object, CAttribute& attribute);
  /// The image at the start of the named range of the image-set object that setName denotes
  /// in the shared tree; null unless it is an image-set object holding a set (loaded at this
  /// first use, see getImageSet). An index outside
  /// the set or an empty slot gives, with fallBack, the image in slot 0 (null when there is
  /// none), else null.
  static CImage* findImage(const CString& setName, const CString& rangeName, bool fallBack);

  /// Frees the set.
  ~CImageSetObject() override = default;

  /// Names the resource the set's next use loads (see CSetOnFirstUse::setFile); reads nothing.
  virtual CErrorCode attrFile(CAttribute& attribute);

  /// The set, loaded from the named resource at the first use since it was named; null when
  /// there is none. A load that fails keeps the set held before; its error, carrying the
  /// object's full name, is written to the log once and kept (getLoadError).
  CImageSet* getImageSet() const;
  /// The kept failure of the set's last load, or null.
  const CErrorCodeInfo* getLoadError() const noexcept { return imageSet.getLoadError(); }
  /// Has the set's next use load it again, at the interface scale set then.
  void reloadOnNextUse() noexcept { imageSet.reloadOnNextUse(); }

 private:
  CSetOnFirstUse<CImageSet> imageSet;
};

}  // namespace qen
