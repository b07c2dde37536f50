/*
 * Keeps the computed colour records by name, loads them from the local cache in init and writes
 * them back in performRelease when isCacheDirty says something changed. Colours register under
 * their names and hover names, and findColor answers look-ups through those maps. An edited colour
 * calls updateColorData, which writes the scheme into the palette parameter and announces it. A
 * parameter change goes through handleUIParam to loadScheme, which applies the record and
 * recomputes every colour. While that load runs, isLoadingFromParam keeps the colours' own
 * updateColorData calls from writing the parameter back.
 */
#include "UI/CDynamicPalette.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "Core/CStructArray.h"
#include "Other/CColorSchemeRecord.h"
#include "Other/CSetStream.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

namespace qen {

namespace {

// Local settings item that holds the cache, laid out as an Int32 version, an Int32 record count,
// then a name string and a colour record per entry.
const char* const CacheKey = "ui-palette-cache";
// Block size handed to every sequential write buffer in this file.
constexpr int WriteBlockBytes = 4096;

// Elapsed wall time in seconds, used only for the two init timing log lines.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The byte buffer's capacity is taken as the text length; a buffer without data yields an empty
// string, so a %s argument is never a null pointer.
std::string utf8(const CString& text) {
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  const unsigned char* data = bytes.getData();
  return data ? std::string(reinterpret_cast<const char*>(data), std::size_t(bytes.getCapacity())) : std::string();
}

// Writes a failure that cannot be passed on to the log and frees it.
void logError(CErrorCode&& err) {
  if (err) err->echoLines();
  err.reset();
}

}  // namespace

CObject* CDynamicPalette::create() { return new CDynamicPalette; }

CDynamicPalette::~CDynamicPalette() = default;

// Formats the message, then appends " // " and the palette's full name when it has one, e.g.
// "Color not found: 'Back' // ui.palette"; snprintf truncates overlong text at the buffer sizes
// instead of overrunning them.
void CDynamicPalette::logWithName(const char* format, const char* argument) const {
  char line[1024];
  const CString& name = getFullName();
  if (name.isEmpty())
    std::snprintf(line, sizeof line, format, argument);
  else {
    char head[1000];
    std::snprintf(head, sizeof head, format, argument);
    std::snprintf(line, sizeof line, "%s // %s", head, utf8(name).c_str());
  }
  CConsole::writeToLog(line);
}

// The number is formatted first and then passed as the argument of "%s", so the formatted text is
// never read as a format string itself.
void CDynamicPalette::logWithName(const char* format, double value) const {
  char head[64];
  std::snprintf(head, sizeof head, format, value);
  logWithName("%s", head);
}

// --- building and release ----------------------------------------------------------------------------

CErrorCode CDynamicPalette::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  const auto start = std::chrono::steady_clock::now();
  // Both flags start clear; a successful or version-mismatched readCache leaves the cache clean,
  // so only later colour changes make release write it.
  isCacheDirty = false;
  isLoadingFromParam = false;
  // The cache only saves start-up time: a cache that cannot be read must not keep the
  // interface from opening.
  if (auto err = loadFromCache()) logError(QEN_ERR(std::move(err), getFullName(), ""));
  // The slot id is needed by loadFromUIParam, storeToUIParam and handleUIParam; it is set only
  // here.
  paletteParamId = registerUIParam(".ui-param-palette", true);
  logWithName("Dynamic palette init time 1: %f s", secondsSince(start));
  // Fallback colour returned by findColor for unknown names and for colours without a shade table.
  defaultColor.assign(69, 69, 69, 0.5, 1.0, 0);
  return {};
}

CErrorCode CDynamicPalette::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  const auto start = std::chrono::steady_clock::now();
  // Scheme first, then the list: the list reads the colours' attributes, and both come after the
  // base class's initChilds.
  if (auto err = loadFromUIParam()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateValueList()) return QEN_ERR(std::move(err), getFullName(), "");
  logWithName("Dynamic palette init time 2: %f s", secondsSince(start));
  return {};
}

void CDynamicPalette::performRelease() {
  // storeToCache returns an empty error on every path; logError still takes whatever comes back,
  // so release cannot fail here.
  logError(storeToCache());
  CObject::performRelease();
}

// --- records and registration ------------------------------------------------------------------------

CDynamicColorData* CDynamicPalette::getColorData(const CString& name, int gradientSize, bool isHoverable) {
  // A cached record is reused only when it exists and has the requested shape; e.g. a cached
  // 5-step record asked for with 7 steps is replaced by a blank record whose settings are -1, so
  // the colour's next update computes it.
  auto found = colorDataByName.find(name);
  if (found != colorDataByName.end() && found.value().get() && found.value()->getStepCount() == gradientSize &&
      found.value()->getIsHoverable() == isHoverable)
    return found.value().get();
  CPtrKeeper<CDynamicColorData*>& slot = colorDataByName[name];
  slot = new CDynamicColorData(gradientSize, isHoverable);
  return slot.get();
}

void CDynamicPalette::registerColor(CDynamicColor* color, const CString& name, const CString& hoverName) {
  // A colour may sit under several names, and a second colour registered under the same name takes
  // the name over.
  colorsByName[name] = color;
  if (!hoverName.isEmpty()) hoverColorsByName[hoverName] = color;
}

void CDynamicPalette::unregisterColor(const CDynamicColor* color) {
  // Keys are collected first and erased afterwards, so the loop never walks a map while erasing
  // from it.
  for (auto* map : {&colorsByName, &hoverColorsByName}) {
    CStructArray<CString, 32> names;
    for (auto it = map->begin(); it != map->end(); ++it)
      if (it.value().get() == color) names.add(it.key());
    for (int i = 0; i < names.getItemCount(); ++i) map->erase(names[i]);
  }
}

const CColor* CDynamicPalette::findColor(const CString& name, double position) const {
  const CColor* color = nullptr;
  // Main names are searched before hover names, so a name present in both gives the plain gradient
  // colour.
  auto found = colorsByName.find(name);
  if (found != colorsByName.end()) {
    color = found.value()->getColor(position);
  } else {
    auto hover = hoverColorsByName.find(name);
    if (hover == hoverColorsByName.end()) {
      logWithName("Color not found: '%s'", utf8(name).c_str());
      return &defaultColor;
    }
    color = hover.value()->getColorHover(position);
  }
  // A record not computed yet (no cache entry, no scheme loaded) has no table to draw with.
  return color && color->getTable() ? color : &defaultColor;
}

// --- colour changes ---------------------------------------------------------------------------------

CErrorCode CDynamicPalette::updateColorData() {
  // Set even while loading or before the tree is built, so the change still reaches the cache at
  // release.
  isCacheDirty = true;
  // During loadScheme, recomputeColors makes each colour call back here; skipping the write-back
  // then avoids rewriting the parameter that is being read, and loadScheme sends the event once
  // itself.
  if (isLoadingFromParam || getInitStage() != 4) return {};
  if (auto err = storeToUIParam()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = sendEvent("dynamic-palette-updated", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDynamicPalette::handleUIParam(const CUIParamChangeData& change) {
  // Before init stage 4 changes are ignored; initChilds loads the parameter itself.
  if (getInitStage() != 4) return {};
  if (change.slot == paletteParamId)
    if (auto err = loadFromUIParam()) return QEN_ERR(std::move(err), getFullName(), "");
  // Sent for every change that reaches here, including changes of other slots.
  if (auto err = sendEvent("palette-updated-from-param", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- the cache ----------------------------------------------------------------------------------------

CErrorCode CDynamicPalette::loadFromCache() {
  CByteBuffer bytes;
  AppDataLocal.getData(CacheKey, bytes, CompressedDataTag::AppDataRaw, true);
  // A missing or empty item is not an error: the records start blank.
  if (bytes.getCapacity() <= 0) return {};
  CMemoryReader reader(bytes);
  if (auto err = readCache(reader)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDynamicPalette::readCache(CInputStream& reader) {
  int version = 0;
  if (auto err = reader.readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // A cache of another version is skipped without error and the existing records are left as they
  // are.
  if (version != Version) {
    isCacheDirty = false;
    return {};
  }
  int count = 0;
  if (auto err = reader.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  // Each record takes at least its name's length and the fixed part of a colour record.
  bool confirmed = false;
  // Each entry needs at least 4 + 40 + 1 bytes, FixedBytes being 40; e.g. a count of 1000 requires
  // 45000 available bytes. The product is formed in long long, so a huge count cannot wrap before
  // the 0x7FFFFFFF check.
  const long long least = (long long)(count) * (4 + CDynamicColorData::FixedBytes + 1);
  if (count < 0 || least > 0x7FFFFFFF || isError(CSetStream::checkAvailable(reader, int(least), confirmed)))
    return QEN_ERR({}, getFullName(), "@qenstr_CDynamicPalette_loadFromCache_BadCount Bad colour count %1.",
                   CString::itos(count));
  // Read into a map of its own, so a damaged cache leaves no half-read records behind.
  CMap<CString, CPtrKeeper<CDynamicColorData*>> loaded;
  for (int i = 0; i < count; ++i) {
    CString name;
    if (auto err = reader.readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
    // Created with no steps and no hover colour; readFromStream sets the shape stored in the
    // cache.
    CPtrKeeper<CDynamicColorData*> record(new CDynamicColorData(0, false));
    if (auto err = record->readFromStream(reader)) return QEN_ERR(std::move(err), getFullName(), "");
    // If a name occurs twice, the later record replaces the earlier one.
    loaded[name] = std::move(record);
  }
  // Cached records replace existing records of the same name, while records under other names
  // remain; detach passes ownership into the palette's map.
  for (auto it = loaded.begin(); it != loaded.end(); ++it) colorDataByName[it.key()] = it.value().detach();
  isCacheDirty = false;
  return {};
}

void CDynamicPalette::writeCache(COutputStream& stream) const {
  // Records are buffered because the count is written before them and is known only once every
  // record has been tried.
  CWriteSeqBuffer records(WriteBlockBytes);
  int count = 0;
  for (auto it = colorDataByName.begin(); it != colorDataByName.end(); ++it) {
    // Each record goes through a buffer of its own so that a failing one leaves nothing behind.
    CWriteSeqBuffer one(WriteBlockBytes);
    CErrorCode err = one.writeString(it.key());
    if (!err && it.value().get()) err = it.value()->writeToStream(one);
    if (!err) err = one.exportToStream(records);
    if (err) {
      logError(QEN_ERR(std::move(err), getFullName(), ""));
      continue;
    }
    ++count;
  }
  // Version and count go out little-endian, followed by the gathered records.
  CErrorCode err = stream.writeDWord32LE(Version);
  if (!err) err = stream.writeDWord32LE(count);
  if (!err) err = records.exportToStream(stream);
  if (err) logError(QEN_ERR(std::move(err), getFullName(), ""));
}

CErrorCode CDynamicPalette::storeToCache() {
  if (!isCacheDirty) return {};
  // The flag is cleared before writing, so a store that fails is not retried by a later call.
  isCacheDirty = false;
  CWriteSeqBuffer writer(WriteBlockBytes);
  writeCache(writer);
  CByteBuffer bytes;
  if (auto err = writer.moveToBuffer(bytes)) {
    logError(QEN_ERR(std::move(err), getFullName(), ""));
    return {};
  }
  // The cache only saves start-up time: a failed store is logged and otherwise ignored.
  if (auto err = AppDataLocal.setData(CacheKey, bytes, this, CompressedDataTag::AppDataRaw))
    logError(QEN_ERR(std::move(err), getFullName(), ""));
  return {};
}

// --- the scheme in the parameter ----------------------------------------------------------------------

CErrorCode CDynamicPalette::recomputeColors() {
  // Every colour is recomputed even after a failure; only the first error is returned and the rest
  // are logged.
  CErrorCode first;
  for (auto it = colorsByName.begin(); it != colorsByName.end(); ++it) {
    CDynamicColor* color = it.value();
    // Undoes the setIsColorReady(false) from loadScheme before the colour recomputes its record.
    color->setIsColorReady(true);
    CErrorCode err = color->updateColorData();
    if (err && !first) first = QEN_ERR(std::move(err), getFullName(), "");
    else logError(std::move(err));
  }
  return first;
}

CErrorCode CDynamicPalette::applyScheme(CInputStream& stream) {
  int version = 0;
  if (auto err = stream.readInt32(version)) return QEN_ERR(std::move(err), getFullName(), "");
  // A record of another version applies nothing and is not an error.
  if (version != Version) return {};
  // Runs until readEntry reports the end marker, which writeScheme writes as an empty name.
  for (;;) {
    CColorSchemeEntry entry;
    bool isEnd = false;
    if (auto err = CColorSchemeRecord::readEntry(stream, entry, isEnd)) return QEN_ERR(std::move(err), getFullName(), "");
    if (isEnd) return {};
    auto found = colorsByName.find(entry.name);
    // Entries for unregistered names and for non-editable colours are skipped without error.
    if (found == colorsByName.end()) continue;
    CDynamicColor* color = found.value();
    if (!color->getBoolAttribute("is-editable")) continue;
    // Records come from presets and scheme files: a colour with a setting outside its range
    // keeps its settings.
    if (auto err = CColorSchemeRecord::checkEntry(entry)) {
      logError(QEN_ERR(std::move(err), getFullName(), ""));
      continue;
    }
    // Tones are stored as hex text attributes. If a later attribute fails, this entry's earlier
    // attributes stay set.
    if (auto err = color->setAttribute("tone", CColor::convertColorToHex(entry.tone), true))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = color->setAttribute("tone2", CColor::convertColorToHex(entry.tone2), true))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = color->setAttribute("tone3", CColor::convertColorToHex(entry.tone3), true))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = color->setAttribute("brightness", entry.brightness, true))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = color->setAttribute("contrast", entry.contrast, true)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = color->setAttribute("opacity", entry.opacity, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
}

CErrorCode CDynamicPalette::loadFromUIParam() {
  CUIParam* param = getUIParam(paletteParamId);
  if (!param) return {};
  const CByteBuffer* raw = param->getRawDataValue(0, 0);
  if (!raw || raw->getCapacity() <= 0) return {};
  // The parameter's bytes may change while attributes are set: read a copy.
  CByteBuffer bytes;
  // The copy is filled byte by byte before any attribute is set.
  if (!bytes.allocinit(raw->getCapacity()))
    return QEN_ERR({}, getFullName(), "@qenstr_CDynamicPalette_loadFromUIParam_OutOfMemory Out of memory.");
  for (int i = 0; i < raw->getCapacity(); ++i) bytes[i] = (*raw)[i];
  if (auto err = loadScheme(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDynamicPalette::loadScheme(const CByteBuffer& bytes) {
  isLoadingFromParam = true;
  // Colours are marked not ready while their attributes change; recomputeColors then makes each
  // ready and recomputes it once.
  for (auto it = colorsByName.begin(); it != colorsByName.end(); ++it) it.value()->setIsColorReady(false);
  CMemoryReader reader(bytes);
  CErrorCode readErr = applyScheme(reader);
  // Whatever was read is applied: every colour is usable again before an error is returned.
  CErrorCode updateErr = recomputeColors();
  isLoadingFromParam = false;
  CErrorCode eventErr = sendEvent("dynamic-palette-updated", false);
  // Error priority is read, then recompute, then event; the errors that are not returned are
  // logged.
  if (readErr) {
    logError(std::move(updateErr));
    logError(std::move(eventErr));
    return QEN_ERR(std::move(readErr), getFullName(), "");
  }
  if (updateErr) {
    logError(std::move(eventErr));
    return QEN_ERR(std::move(updateErr), getFullName(), "");
  }
  if (eventErr) return QEN_ERR(std::move(eventErr), getFullName(), "");
  return {};
}

CErrorCode CDynamicPalette::writeScheme(COutputStream& stream) const {
  if (auto err = stream.writeDWord32LE(Version)) return QEN_ERR(std::move(err), getFullName(), "");
  // Only editable colours are written, in the map's iteration order: the name, three doubles, then
  // three tones as 32-bit colour values.
  for (auto it = colorsByName.begin(); it != colorsByName.end(); ++it) {
    const CDynamicColor* color = it.value();
    if (!color || !color->getBoolAttribute("is-editable")) continue;
    if (auto err = stream.writeString(it.key())) return QEN_ERR(std::move(err), getFullName(), "");
    for (const char* name : {"brightness", "contrast", "opacity"})
      if (auto err = CSetStream::writeDouble(stream, color->getDoubleAttribute(name)))
        return QEN_ERR(std::move(err), getFullName(), "");
    for (const char* name : {"tone", "tone2", "tone3"})
      if (auto err = stream.writeDWord32LE(CColor::convertHexToColor(color->getStringAttribute(name))))
        return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = stream.writeString(CString())) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CDynamicPalette::storeToUIParam() {
  CUIParam* param = getUIParam(paletteParamId);
  if (!param) return {};
  CWriteSeqBuffer writer(WriteBlockBytes);
  if (auto err = writeScheme(writer)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer bytes;
  if (auto err = writer.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  // The new bytes are moved into the parameter between startChange and finishChange.
  param->startChange(true, -1, nullptr);
  param->moveRawDataValue(0, 0, bytes);
  param->finishChange();
  return {};
}

// --- the colour list ----------------------------------------------------------------------------------

CErrorCode CDynamicPalette::updateValueList() {
  cptr<CValueList*> list;
  // Looks up the value list by its "color-list" attribute; the lookup's error is returned.
  if (auto err = findObjectByAttr(list, "color-list", true)) return QEN_ERR(std::move(err), getFullName(), "");
  CStructArray<CString, 32> items;
  const auto& childs = getChilds();
  for (int i = 0; i < childs.getItemCount(); ++i) {
    CObject* child = childs[i];
    // An editable colour named Back with title Background becomes "[IMG=is.button#Color:Back]
    // Background;Back". A plain core:object child with a title becomes a disabled bold heading,
    // and children of any other kind are left out.
    if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
      if (!color->getBoolAttribute("is-editable")) continue;
      const CString name = color->getName();
      CString item("[IMG=is.button#Color:");
      item += name;
      item += "] ";
      item += color->getStringAttribute("title");
      item += ";";
      item += name;
      items.add(item);
    } else if (child->getTag() == "core:object" && !child->getStringAttribute("title").isEmpty()) {
      CString item(CTextWrapper::DisabledPrefix);
      item += "[IMG=is.button#Color:Invisible] [B]";
      item += child->getStringAttribute("title");
      item += "[/B][IMG=is.button#IconCMD:Invisible]";
      items.add(item);
    }
  }
  if (auto err = list->setValues(items)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
