#pragma once
// The table of string and raw data items beside a parameter's values. Parameters of string or
// raw data keep item ids in their doubles; the items live here. Tables never share items: a
// value moves between tables by copying its item under a new id of the receiving table.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"

namespace qen {

/// One data item of a table; allocated from the block pool.
class CAudioParamDataItem : public CCheckedObject {
 public:
  virtual ~CAudioParamDataItem() = default;
  /// A new item of the same kind and content, owned by the caller; null when memory is exhausted.
  virtual CAudioParamDataItem* copy() const = 0;
  /// Writes the item's stored form.
  virtual CErrorCode store(COutputStream& stream) const = 0;
  /// Reads the item's stored form, replacing its content.
  virtual CErrorCode load(CInputStream& stream) = 0;
  /// 1 for text, 2 for raw bytes.
  virtual int getDataType() const = 0;
};

/// A text item: stored as a stream string.
class CAudioParamDataItemString : public CAudioParamDataItem {
 public:
  /// What getDataType answers.
  static constexpr int DataType = 1;
  CAudioParamDataItem* copy() const override;
  CErrorCode store(COutputStream& stream) const override;
  CErrorCode load(CInputStream& stream) override;
  int getDataType() const override { return DataType; }

  /// The item's text.
  CString text;
};

/// A raw item: stored as a 32-bit byte count and the bytes.
class CAudioParamDataItemRaw : public CAudioParamDataItem {
 public:
  /// What getDataType answers.
  static constexpr int DataType = 2;
  CAudioParamDataItem* copy() const override;
  CErrorCode store(COutputStream& stream) const override;
  CErrorCode load(CInputStream& stream) override;
  int getDataType() const override { return DataType; }

  /// The item's bytes.
  CByteBuffer bytes;
};

/// Items by id. Ids start at 1 and only grow: each added item takes the counter plus one.
/// An id of 0 or below names no item. No lock: the owner of the storage, record or event that
/// holds the table guards it.
class CAudioParamData {
 public:
  /// The shared empty raw data: content of new empty raw items, answer for missing raw data.
  static const CByteBuffer EmptyRawData;

  /// Counter 0, no items.
  CAudioParamData() noexcept = default;
  /// Deletes every item.
  ~CAudioParamData() = default;
  CAudioParamData(const CAudioParamData&) = delete;
  CAudioParamData& operator=(const CAudioParamData&) = delete;

  /// A new text item holding a copy of text; returns its id (0 when memory is exhausted).
  int addString(const CString& text);
  /// A new raw item holding a copy of bytes; returns its id (0 when memory is exhausted).
  int addRawData(const CByteBuffer& bytes);
  /// A new raw item holding no bytes; returns its id (0 when memory is exhausted).
  int addEmptyRawData();
  /// A new raw item that takes over the buffer's memory (bytes is left empty); returns its id.
  int moveRawData(CByteBuffer& bytes);
  /// A copy of source's item id under a new id of this table (source may be this table).
  /// An id that source does not hold adds nothing and returns 0.
  int copyItem(int id, const CAudioParamData* source);
  /// Like copyItem, but an id that source does not hold (or a null source) adds an empty item
  /// of dataType (1 text, else raw) instead, so a stored form never names a missing item.
  int copyItemOrEmpty(int id, const CAudioParamData* source, int dataType);
  /// Deletes item id when it exists.
  void removeItem(int id);
  /// Deletes every item and sets the counter back to 0.
  void clear() noexcept;

  /// The text of item id when it is a text item, else the empty string.
  const CString& getString(int id) const;
  /// The bytes of item id when it is a raw item, else EmptyRawData.
  const CByteBuffer& getRawData(int id) const;
  /// Item id, or null.
  const CAudioParamDataItem* getItem(int id) const;
  /// True when item id exists.
  bool hasItem(int id) const { return getItem(id) != nullptr; }
  /// Number of items.
  int getItemCount() const noexcept { return items.count; }
  /// The last id given (the next new item takes this plus one).
  int getIdCounter() const noexcept { return idCounter; }

  /// Becomes a copy of other: the same counter and a copy of every item under the same id.
  void assign(const CAudioParamData& other);
  /// Exchanges content and counter with other.
  void swap(CAudioParamData& other) noexcept;

  /// Writes the item count and, in ascending id order, id, type and stored form of each item.
  CErrorCode store(COutputStream& stream) const;
  /// Replaces the content by a stored table. A negative count, an id below 1 or an unknown
  /// type fails; the items read before a failure stay.
  CErrorCode load(CInputStream& stream);

  /// The id an item-id value stands for: the nearest integer, 0 for values outside 1 .. 2^31-1.
  static int toId(double value) noexcept;

 private:
  // Takes ownership of item under a new id; 0 when item is null or ids are exhausted.
  int addItem(CAudioParamDataItem* item);

  std::int32_t idCounter = 0;
  CMap<int, CPtrKeeper<CAudioParamDataItem*>> items;
};

}  // namespace qen
