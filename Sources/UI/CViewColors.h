#pragma once
// A view's colours by name: palette names composed of a base colour name ("Button"), the
// colour names ("Text") or the slot names of the image layers, and a colour state ("Active")
// give "ButtonText_Active"; the record looks them up in the window's palette and keeps the
// looked-up colours of every state used so far, so a state switch costs an index.
#include "Core/CArray.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CColor;
class CDynamicPalette;
class CPalette;

/// The colour record of one view, or of several when views share it ("shared-color"): it
/// lives as long as any view holds a reference. Names, states and palettes change, and the
/// record refreshes, on the interface thread only; drawing threads read the looked-up colours
/// of a state index that the preparation of the frame entered (getColor with a state index).
class CViewColors : public CCheckedObject {
 public:
  /// Colour and slot indexes above this are refused like negative ones.
  static constexpr int MaxNameIndex = 4095;

  /// One empty colour name, one empty slot name and one empty state (the current one); the
  /// disabled names "Disabled" and "DisabledText"; no palette; dirty; one reference, the
  /// creator's.
  CViewColors();
  /// Gives up the reference on the root record.
  ~CViewColors();
  CViewColors(const CViewColors&) = delete;
  CViewColors& operator=(const CViewColors&) = delete;

  /// Takes one more reference.
  void retain() noexcept { ++references; }
  /// Drops one reference (record may be null); the last one destroys the record.
  static void release(CViewColors* record) noexcept;

  /// The record of the root view, whose palettes every refresh copies; the root's own record
  /// names itself. Holds a reference on another record.
  void setRootColors(CViewColors* root);
  /// When different: sets the name and marks the record dirty.
  void setBaseColorName(const CString& name);
  /// Names colour index (growing the names with empty ones) and marks the record dirty when
  /// anything changed. A negative index or one above MaxNameIndex is refused with the log line
  /// "WRONG COLOR INDEX %i".
  void setColor(int index, const CString& name);
  /// The same for the slot names of the image layers ("WRONG SLOT INDEX %i").
  void setSlotColor(int index, const CString& name);
  /// Makes the state current; a state not used before is added (and the record marked dirty).
  void setColorState(const CString& name);
  /// Both disabled colour names; marks the record dirty when they change.
  void setDisabledColorNames(const CString& name);
  /// The static palette and the dynamic palette of a root record; marks it dirty when changed.
  void setPalette(const CPalette* newPalette);
  void setDynamicPalette(const CDynamicPalette* newPalette);
  /// The phase every look-up but the disabled colours uses; marks the record dirty when it
  /// changes by more than 2^-52.
  void setGradientPhase(double phase);
  void markDirty() noexcept { isDirty = true; }

  /// Looks every colour of every state up again when the record is dirty or the root record's
  /// palettes changed. Logs "RootColors IS NULL" without a root record and "PALETTE IS NULL"
  /// without a palette.
  void update();
  /// The colour of index in the current state (after update); outside the table the log line
  /// "WRONG COLOR INDEX %i" and the palette's default colour.
  const CColor* getColor(int index) const;
  /// The same in the state of stateIndex: what a drawing pass reads.
  const CColor* getColor(int index, int stateIndex) const;
  /// The colour of a slot in the state of stateIndex; outside the table "WRONG SLOT INDEX %i"
  /// and the palette's default colour.
  const CColor* getSlotColor(int slot, int stateIndex) const;
  /// After update: true when index names a colour the palette has (not its default colour).
  bool isColorExists(int index) const;
  /// The colour of the name as it stands (no base, no state, phase 0) in the root record's
  /// palette, else its dynamic palette; null without either.
  const CColor* findColor(const CString& name) const;
  /// The palette's default colour; null without a palette.
  const CColor* getDefaultColor() const;
  /// The index of a state used so far, or -1.
  int findColorState(const CString& name) const;

  const CString& getBaseColorName() const noexcept { return baseColorName; }
  int getColorCount() const noexcept { return colorNames.getItemCount(); }
  const CString& getColorName(int index) const { return colorNames[index]; }
  int getSlotCount() const noexcept { return slotNames.getItemCount(); }
  const CString& getSlotName(int index) const { return slotNames[index]; }
  int getStateCount() const noexcept { return colorStates.getItemCount(); }
  const CString& getStateName(int index) const { return colorStates[index]; }
  int getCurrentState() const noexcept { return currentState; }
  const CString& getDisabledColorName() const noexcept { return disabledColorName; }
  const CString& getDisabledTextColorName() const noexcept { return disabledTextColorName; }
  /// The colours of a disabled view (after update; null before).
  const CColor* getDisabledColor() const noexcept { return disabledColor; }
  const CColor* getDisabledTextColor() const noexcept { return disabledTextColor; }
  const CPalette* getPalette() const noexcept { return palette; }
  const CDynamicPalette* getDynamicPalette() const noexcept { return dynamicPalette; }
  double getGradientPhase() const noexcept { return gradientPhase; }
  bool getIsDirty() const noexcept { return isDirty; }
  CViewColors* getRootColors() const noexcept { return rootColors; }

  /// The palette name of a colour or slot name in a state: a name beginning with "/" stands
  /// alone, any other follows the base name; a state adds "_" and itself.
  CString composeName(const CString& name, const CString& state) const;

 private:
  const CColor* lookUp(const CString& name, double phase) const;
  // Fills table with every name of names in every state.
  void lookUpAll(const CStructArray<CString, 32>& names, CArray<const CColor*, 32>& table);
  // Entry index of a name in a state, or -1 outside the table.
  static int entryOf(int index, int stateIndex, int nameCount, int tableCount) noexcept;
  static bool setName(CStructArray<CString, 32>& names, int index, const CString& name, const char* refusal);

  CString baseColorName;
  CArray<const CColor*, 32> colors;
  CStructArray<CString, 32> colorNames;
  CStructArray<CString, 32> slotNames;
  CStructArray<CString, 32> colorStates;
  int currentState = 0;
  const CColor* disabledColor = nullptr;
  CString disabledColorName;
  const CColor* disabledTextColor = nullptr;
  CString disabledTextColorName;
  const CDynamicPalette* dynamicPalette = nullptr;
  double gradientPhase = 0;
  bool isDirty = true;
  const CPalette* palette = nullptr;
  CViewColors* rootColors = nullptr;
  CArray<const CColor*, 32> slotColors;
  int references = 1;
};

}  // namespace qen
