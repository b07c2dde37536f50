#pragma once
// The interface's run-time colour scheme ("ui:dynamic-palette", the interface's "ui.palette").
// Owns the computed colour records by name and keeps them between openings in the local
// settings item "ui-palette-cache"; maps colour names and hover names to the dynamic colours
// below it and answers the views' colour look-ups by name. The user's scheme is the raw value
// of its interface parameter ".ui-param-palette", so presets and undo carry it: the palette
// loads it when the parameter changes and writes it back as one change when a colour is
// edited, announcing both with "dynamic-palette-updated" (and "palette-updated-from-param").
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/cptr.h"
#include "Other/CColor.h"
#include "UI/CUIParamUpdateHandler.h"

namespace qen {

class CDynamicColor;
class CDynamicColorData;

/// See the file comment. Interface thread only (the settings store locks for itself). The
/// records it hands out stay valid until a record of the same name is replaced or the palette
/// is released.
class CDynamicPalette : public CObject, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Version of the cache and of the scheme record.
  static constexpr int Version = 1;

  /// Creator of "ui:dynamic-palette".
  static CObject* create();

  CDynamicPalette() = default;
  ~CDynamicPalette() override;

  /// Loads the cache (a cache that cannot be read is logged and ignored), registers the slot
  /// ".ui-param-palette" and assigns the default colour 454545 (contrast 0.5).
  CErrorCode init() override;
  /// With the colours built: loads the scheme from the parameter and fills the colour list.
  CErrorCode initChilds() override;
  /// Writes the cache when a colour changed since it was loaded or written.
  void performRelease() override;
  /// The palette parameter changed (once the tree is built): loads the scheme; then, for any
  /// handled change, sends "palette-updated-from-param".
  CErrorCode handleUIParam(const CUIParamChangeData& change) override;

  /// The record of name when one with that many steps and that hover presence exists; else a
  /// new one in its place. Owned by the palette.
  CDynamicColorData* getColorData(const CString& name, int gradientSize, bool isHoverable);
  /// Maps name (and a non-empty hoverName) to color; a later registration replaces it.
  void registerColor(CDynamicColor* color, const CString& name, const CString& hoverName);
  /// Removes every name that leads to color (a colour being released).
  void unregisterColor(const CDynamicColor* color);
  /// The colour of a name or hover name at a gradient position. An unregistered name is logged
  /// ("Color not found: '%s'") and gives the default colour; so, silently, does a colour that
  /// has no steps or no shade table yet.
  const CColor* findColor(const CString& name, double position) const;
  /// The colour of unregistered names: compare a look-up's result with it to tell them.
  const CColor* getDefaultColor() const noexcept { return &defaultColor; }

  /// A colour's record changed: marks the cache dirty and, outside a scheme load and once the
  /// tree is built, writes the scheme into the parameter and sends "dynamic-palette-updated".
  CErrorCode updateColorData();
  /// Reads the cache from the local store into the records; an empty item or another version
  /// loads nothing. The records change only when the whole cache was read.
  CErrorCode loadFromCache();
  /// Reads a cache's bytes (see loadFromCache) from a stream that can tell its size.
  CErrorCode readCache(CInputStream& stream);
  /// Writes the cache when dirty (clearing the flag first); never fails, the store's result is
  /// logged and otherwise ignored.
  CErrorCode storeToCache();
  /// Applies the parameter's scheme record to the editable colours and recomputes every
  /// colour; on a damaged record the colours are still made ready, recomputed and announced
  /// before the error is returned.
  CErrorCode loadFromUIParam();
  /// Applies a scheme record (as the parameter holds it) to the editable colours and recomputes
  /// every colour, like loadFromUIParam; the parameter is not touched. The build's colour-scheme
  /// tool computes the embedded defaults with it.
  CErrorCode loadScheme(const CByteBuffer& bytes);
  /// Writes the editable colours' settings into the parameter as one combinable change.
  CErrorCode storeToUIParam();
  /// Gives the value list named by "color-list" the colour list.
  CErrorCode updateValueList();

  /// The cache's bytes (version, count, records in name order); records that cannot be
  /// written are logged and left out.
  void writeCache(COutputStream& stream) const;
  /// The scheme record's bytes of the editable colours.
  CErrorCode writeScheme(COutputStream& stream) const;

  bool getIsCacheDirty() const noexcept { return isCacheDirty; }
  bool getIsLoadingFromParam() const noexcept { return isLoadingFromParam; }
  const CMap<CString, CPtrKeeper<CDynamicColorData*>>& getColorDataByName() const noexcept { return colorDataByName; }
  const CMap<CString, cptr<CDynamicColor*>>& getColorsByName() const noexcept { return colorsByName; }

 private:
  // Reads the version and the entries of a scheme record into the colours' attributes; an entry
  // with a setting outside its range is logged and leaves its colour alone.
  CErrorCode applyScheme(CInputStream& stream);
  // Makes every registered colour ready and recomputes it; the first error is returned.
  CErrorCode recomputeColors();
  void logWithName(const char* format, const char* argument) const;
  void logWithName(const char* format, double value) const;

  CMap<CString, CPtrKeeper<CDynamicColorData*>> colorDataByName;
  CMap<CString, cptr<CDynamicColor*>> colorsByName;
  CMap<CString, cptr<CDynamicColor*>> hoverColorsByName;
  CColor defaultColor;
  bool isCacheDirty = false;
  int paletteParamId = -1;
  bool isLoadingFromParam = false;
};

}  // namespace qen
