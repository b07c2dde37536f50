#pragma once
// A set of numbered images with named ranges of image indices, the form in which every picture
// of the interface is embedded (image set "imgs").
#include <cstdint>

#include "Core/CDataSet.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Other/CImage.h"
#include "Other/CImageSetTexture.h"

namespace qen {

/// Images by index (sparse: a slot may be empty) and named ranges. Loaded once, each layer at
/// the interface scale, then only read, by several threads at once.
class CImageSet : public CDataSet {
 public:
  /// First and last image index of a named range, inclusive.
  struct CRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
  };

  /// "imgs".
  static constexpr std::int32_t Id = makeId("imgs");
  /// The largest image index a stream may give: the largest Unicode code point, since fonts
  /// index glyphs by code point.
  static constexpr int MaxImageIndex = 0x10FFFF;

  CImageSet() noexcept = default;
  /// Frees the images, the ranges and the texture array.
  ~CImageSet() override = default;
  CImageSet(const CImageSet&) = delete;
  CImageSet& operator=(const CImageSet&) = delete;

  std::int32_t getDataSetId() const override { return Id; }
  /// Resets, then reads version 1 (another version: empty set, success), the ranges and the
  /// images. An index below 0 or above MaxImageIndex fails; an image that fails to read is
  /// dropped, those before it stay. Pictures read from the variant of another scale than the
  /// interface scale are redrawn for it (CImageLayer::fitToScale) unless the set keeps its
  /// variants' sizes (isKeepingStoredScale).
  CErrorCode loadSetFromStream(CInputStream* stream) override;
  /// Writes version 1, the ranges in ascending name order and the present images in ascending index.
  CErrorCode storeSetToStream(COutputStream* stream) const override;

  /// Frees every image and empties the image array and the ranges; the texture array stays.
  void reset() noexcept;
  /// Gives the set a new, empty texture array and switches every present image to texture mode.
  void initTextureArray();
  /// The first index of the named range. A name the set lacks gives 0; a non-empty one is
  /// logged as "Range not found <name>".
  int getRangeStartIndex(const CString& name) const;

  /// Number of image slots (the highest index plus one).
  int getImageCount() const noexcept { return images.getItemCount(); }
  /// The image at index, or null for an empty slot or an index outside the set.
  CImage* getImage(int index) const noexcept;
  /// Puts a new empty image at index (0 .. MaxImageIndex), freeing one that was there, and
  /// returns it; null for another index or when memory runs out.
  CImage* createImage(int index);
  /// Sets the named range.
  void setRange(const CString& name, int first, int last);
  /// True for sets whose images are drawn at the size of the variant read, whatever the scale.
  virtual bool isKeepingStoredScale() const noexcept { return false; }
  const CMap<CString, CRange>& getRanges() const noexcept { return ranges; }
  CImageSetTextureArray* getTextureArray() const noexcept { return textureArray.get(); }

 private:
  /// Makes the slot at index exist; false for an index outside 0 .. MaxImageIndex.
  bool prepareSlot(int index);

  CInitArray<CPtrKeeper<CImage*>, 32> images;
  CMap<CString, CRange> ranges;
  CPtrKeeper<CImageSetTextureArray*> textureArray;
};

}  // namespace qen
