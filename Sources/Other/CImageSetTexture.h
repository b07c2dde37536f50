#pragma once
// The texture store of image sets in texture mode. No texture store exists in this system: a
// texture reads and writes nothing and the texture array holds nothing; an image set that has
// an array only switches its images to texture mode.
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"

namespace qen {

/// One texture; its stored form is empty.
class CImageSetTexture : public CCheckedObject {
 public:
  /// Reads nothing and succeeds.
  CErrorCode readFromStream(CInputStream*) { return {}; }
  /// Writes nothing and succeeds.
  CErrorCode writeToStream(COutputStream*) const { return {}; }
};

/// The textures of an image set in texture mode; holds nothing.
class CImageSetTextureArray : public CCheckedObject {};

}  // namespace qen
