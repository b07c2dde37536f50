// The parameter description: stored form, converter resolution and ranges.
#include "Audio/CAudioParamInfo.h"

#include "Audio/CAudioBoundedRead.h"
#include "Audio/CAudioParamConverter.h"
#include "Core/CObject.h"

// writeDouble copies the double's memory bytes as they are, so the stored limits are little-endian
// only on a little-endian host; the assert stops builds anywhere else.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "limits are stored as little-endian doubles");

namespace qen {

namespace {

// A flag is stored as a 32-bit little-endian word holding 1 or 0.
CErrorCode writeFlag(COutputStream& stream, bool flag) { return stream.writeDWord32LE(flag ? 1 : 0); }

CErrorCode writeDouble(COutputStream& stream, double value) { return stream.write(&value, sizeof value); }

CErrorCode readFlag(CInputStream& stream, bool& flag) {
  // Any nonzero word reads as true, so a stored 2 gives true; on a failed read flag keeps its
  // value.
  int value = 0;
  if (auto err = stream.readInt32(value)) return err;
  flag = value != 0;
  return {};
}

// The pieces of a text between blanks, empty ones skipped (the pieces split(' ', true) makes),
// read one at a time, so that no list of strings is built. A piece that is the whole text, as
// a single value mostly is, is the text itself; any other is copied into a scratch string the
// caller keeps.
class CBlankPieces {
 public:
  // Only a reference to text is kept, so text must outlive the reader; reading starts at position
  // 0.
  explicit CBlankPieces(const CString& text) : text(text) {}
  /// The next piece, or null when there is none.
  const CString* next(CString& scratch) {
    const int length = text.getLength();
    while (position < length && text[position] == ' ') ++position;
    if (position >= length) return nullptr;
    int end = text.findCodePoint(' ', position);
    if (end < 0) end = length;
    const int start = position;
    position = end;
    if (start == 0 && end == length) return &text;
    // The next call overwrites scratch, so a piece returned through it is valid only until then.
    scratch = text.substr(start, end - start);
    return &scratch;
  }
  /// The number of pieces of the whole text.
  static int count(const CString& text) {
    int pieces = 0;
    for (int i = 0, length = text.getLength(); i < length; ++i)
      if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++pieces;
    return pieces;
  }

 private:
  const CString& text;
  int position = 0;
};

}  // namespace

CErrorCode CAudioParamInfo::store(COutputStream& stream) const {
  CErrorCode err;
  // The fields go out in the exact order load reads them back, so both must change together; the
  // first failing write ends the store, with the stream partly written.
  if ((err = stream.writeDWord32LE(Version)) || (err = writeFlag(stream, isGlobal)) ||
      (err = writeFlag(stream, isStorable)) || (err = writeFlag(stream, isPersistent)) ||
      (err = stream.writeString(visualName)) || (err = stream.writeString(name)) ||
      (err = stream.writeString(registryName)) || (err = stream.writeDWord32LE(storageInfo.esize)) ||
      (err = stream.writeDWord32LE(storageInfo.dtype)) || (err = writeFlag(stream, storageInfo.isSingleGroup)) ||
      (err = writeFlag(stream, storageInfo.isSingleElement)))
    return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < storageInfo.esize; ++i) {
    // Positions beyond converterNames get an empty name, so exactly esize entries are written,
    // which is what load reads by.
    const CString& converter = i < converterNames.getItemCount() ? converterNames[i] : CString::EmptyString;
    if ((err = stream.writeString(converter)) || (err = writeDouble(stream, CAudioParamConverter::getMin(*this, i))) ||
        (err = writeDouble(stream, CAudioParamConverter::getMax(*this, i))))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if ((err = stream.writeDWord32LE(stateNames.getItemCount()))) return QEN_ERR(std::move(err), getFullName(), "");
  for (int k = 0; k < stateNames.getItemCount(); ++k) {
    // The state count goes first, then one pair per state; a missing short name is written as
    // empty.
    const CString& shortName = k < shortStateNames.getItemCount() ? shortStateNames[k] : CString::EmptyString;
    if ((err = stream.writeString(stateNames[k])) || (err = stream.writeString(shortName)))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  const CAudioParamStorageInfo& stored = defaultStorage.getInfo();
  // Defaults are stored only when defined with the description's own esize and dtype; otherwise an
  // empty storage of storageInfo's layout is written, so the stream always holds a storage of the
  // layout load expects.
  if (defaultStorage.getIsDefined() && stored.esize == storageInfo.esize && stored.dtype == storageInfo.dtype) {
    err = defaultStorage.store(stream, -1);
  } else {
    // Without defaults of its own layout the description stores no default group.
    CAudioParamStorage empty;
    empty.setInfo(storageInfo);
    err = empty.store(stream, -1);
  }
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioParamInfo::load(CInputStream& stream) {
  int version = 0;
  if (auto err = stream.readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // Only the exact Version is accepted.
  if (version != Version)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                   CString::itos(version, 0, 10));
  CAudioParamStorageInfo layout;
  CErrorCode err;
  if ((err = readFlag(stream, isGlobal)) || (err = readFlag(stream, isStorable)) || (err = readFlag(stream, isPersistent)) ||
      (err = stream.readString(visualName)) || (err = stream.readString(name)) ||
      (err = stream.readString(registryName)) || (err = stream.readInt32(layout.esize)) ||
      (err = stream.readInt32(layout.dtype)) || (err = readFlag(stream, layout.isSingleGroup)) ||
      (err = readFlag(stream, layout.isSingleElement)))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The layout sits in a local until it validates, because esize drives the loops and lists below.
  if (!layout.isValid())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamInfo_load_InvalidLayout Invalid value layout (esize=%1, dtype=%2).",
                   CString::itos(layout.esize, 0, 10), CString::itos(layout.dtype, 0, 10));
  // Flags and strings are already in the members at this point, so a load that fails from here on
  // leaves the description partly replaced.
  storageInfo = layout;
  converterNames.clear();
  minValues.clear();
  maxValues.clear();
  // converters is cleared as well because parseConverterNames only appends to it.
  converters.clear();
  // Each position costs the stream at least 20 bytes, so the lists grow with what arrives.
  for (int i = 0; i < storageInfo.esize; ++i) {
    CString converter;
    double lo = 0.0, hi = 0.0;
    if ((err = stream.readString(converter)) || (err = stream.readDouble(lo)) || (err = stream.readDouble(hi)))
      return QEN_ERR(std::move(err), getFullName(), "");
    converterNames.add(converter);
    minValues.add(lo);
    maxValues.add(hi);
  }
  // Every name read must resolve to a converter, so an empty or unknown name fails the load.
  if ((err = parseConverterNames())) return QEN_ERR(std::move(err), getFullName(), "");
  stateNames.clear();
  shortStateNames.clear();
  int states = 0;
  if ((err = CAudioBoundedRead::readCount(stream, states))) return QEN_ERR(std::move(err), getFullName(), "");
  for (int k = 0; k < states; ++k) {
    CString state, shortState;
    if ((err = stream.readString(state)) || (err = stream.readString(shortState)))
      return QEN_ERR(std::move(err), getFullName(), "");
    stateNames.add(state);
    shortStateNames.add(shortState);
  }
  // The storage takes the description's layout before loading, so it reads with that layout; group
  // 0 then becomes the default elements, e.g. 2 elements of esize 3 give 6 values.
  defaultStorage.setInfo(storageInfo);
  if ((err = defaultStorage.load(stream))) return QEN_ERR(std::move(err), getFullName(), "");
  defaultStorage.setDefElements(defaultStorage.getGroupValues(0), defaultStorage.getElementCount(0) * storageInfo.esize,
                                &defaultStorage.getData());
  return {};
}

CErrorCode CAudioParamInfo::createAndLoad(CPtrKeeper<CAudioParamInfo*>& keeper, CInputStream& stream) {
  // An existing description in keeper is reloaded in place; only an empty keeper gets a new one.
  if (!keeper) {
    keeper = new CAudioParamInfo;
    if (!keeper)
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamInfo_createAndLoad_OutOfMemory Unable to allocate a parameter description.");
  }
  if (auto err = keeper->load(stream)) {
    // After a failed load keeper is emptied, even when it held a description before the call.
    keeper.reset();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CAudioParamInfo::parseConverterNames() {
  for (int i = 0; i < converterNames.getItemCount(); ++i) {
    const CString& converterName = converterNames[i];
    const CAudioParamConverter* converter = nullptr;
    // A name resolves only when it is non-empty, CObject::SharedObject exists and the object found
    // is a CAudioParamConverter; any other case fails, naming the converter.
    if (!converterName.isEmpty() && CObject::SharedObject)
      converter = dynamic_cast<const CAudioParamConverter*>(CObject::SharedObject->findObject(converterName));
    if (!converter)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter '%1' not found.",
                     converterName);
    converters.add(converter);
  }
  // Fewer converters than positions fails, e.g. esize 2 with one name reports "1 (should be 2)".
  if (converters.getItemCount() < storageInfo.esize)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should be %2).",
                   CString::itos(converters.getItemCount(), 0, 10), CString::itos(storageInfo.esize, 0, 10));
  return {};
}

CErrorCode CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText) {
  const int esize = storageInfo.esize;
  minValues.clear();
  maxValues.clear();
  // Item layouts take the range 0 to MaxItemId at every position without reading either text.
  if (storageInfo.hasItems()) {
    for (int i = 0; i < esize; ++i) {
      minValues.add(0.0);
      maxValues.add(MaxItemId);
    }
    return {};
  }
  if (converters.getItemCount() < esize)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should be %2).",
                   CString::itos(converters.getItemCount(), 0, 10), CString::itos(esize, 0, 10));
  const int minCount = CBlankPieces::count(minText);
  // Each text needs at least esize pieces, and pieces past esize are ignored: with esize 2, "0 -1
  // 5" gives minimum values {0, -1}.
  if (minCount < esize)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined %1 (should be %2).",
                   CString::itos(minCount, 0, 10), CString::itos(esize, 0, 10));
  CString scratch;
  CBlankPieces minPieces(minText);
  for (int i = 0; i < esize; ++i) {
    const CString* piece = minPieces.next(scratch);
    if (!piece) break;
    // Each piece is converted by its own position's converter, so minimum i and maximum i share
    // converter i.
    minValues.add(converters[i]->convertStringToRealInit(*this, i, *piece, nullptr));
  }
  const int maxCount = CBlankPieces::count(maxText);
  if (maxCount < esize)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined %1 (should be %2).",
                   CString::itos(maxCount, 0, 10), CString::itos(esize, 0, 10));
  CBlankPieces maxPieces(maxText);
  for (int i = 0; i < esize; ++i) {
    const CString* piece = maxPieces.next(scratch);
    if (!piece) break;
    const double hi = converters[i]->convertStringToRealInit(*this, i, *piece, nullptr);
    maxValues.add(hi);
    // Equal limits fail, e.g. minimum "0" and maximum "0" at position 0; a minimum above its
    // maximum passes, and a failure here leaves maxValues shorter than minValues.
    if (hi - minValues[i] == 0.0)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference detected in element %1.",
                     CString::itos(i, 0, 10));
  }
  return {};
}

}  // namespace qen
