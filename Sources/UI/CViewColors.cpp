/*
 * Implements the reference-counted colour record of one or more views. Each setter changes names,
 * states, palettes or phase and marks the record dirty only when something actually differs.
 * update() then copies the root record's palettes and rebuilds two flat tables of looked-up
 * colours, one for colour names and one for slot names, each holding every name in every state
 * used so far. Readers index those tables by name index plus name count times state index; outside
 * them they get a log line and the palette's default colour. setRootColors retains a root other
 * than the record itself, and the destructor releases it.
 */
#include "UI/CViewColors.h"

#include <cmath>
#include <cstdio>

#include "Core/CConsole.h"
#include "Other/CPalette.h"
#include "UI/CDynamicPalette.h"

namespace qen {

namespace {

// Formats the refusal text with the index into a fixed 1024-byte buffer, where snprintf truncates
// anything longer, and writes the line to the console log.
void logIndex(const char* format, int index) {
  char line[1024];
  std::snprintf(line, sizeof line, format, index);
  CConsole::writeToLog(line);
}

// Phase changes no larger than this leave the record clean, so setting the same phase again costs
// no refresh.
constexpr double PhaseTolerance = 2.220446049250313e-16;  // 2^-52

}  // namespace

CViewColors::CViewColors() : disabledColorName("Disabled"), disabledTextColorName("DisabledText") {
  // Each list starts with one empty entry, so colour index 0, slot index 0 and state 0 (the
  // current one) exist before any setter runs.
  colorNames.add();
  slotNames.add();
  colorStates.add();
}

CViewColors::~CViewColors() {
  // A root that is the record itself was never retained, so only a different root is released;
  // release ignores null.
  if (rootColors != this) release(rootColors);
}

void CViewColors::release(CViewColors* record) noexcept {
  if (record && --record->references == 0) delete record;
}

// --- names, states and palettes -------------------------------------------------------------------

void CViewColors::setRootColors(CViewColors* root) {
  if (root == rootColors) return;
  // Retaining before releasing matters when the old root's own root is the new one: its
  // destruction would otherwise drop the new root to zero before it is held. Holding no reference
  // on itself keeps the count able to reach zero.
  if (root && root != this) root->retain();
  if (rootColors != this) release(rootColors);
  rootColors = root;
  isDirty = true;
}

void CViewColors::setBaseColorName(const CString& name) {
  if (name == baseColorName) return;
  baseColorName = name;
  isDirty = true;
}

// Returns true only when the list grew or the entry changed. Example: with one name, index 3 grows
// the list to four entries with empty names in between and sets entry 3.
bool CViewColors::setName(CStructArray<CString, 32>& names, int index, const CString& name, const char* refusal) {
  // The cap keeps each list at 4096 entries or fewer, so a stray large index never requests a huge
  // array.
  if (index < 0 || index > MaxNameIndex) {
    logIndex(refusal, index);
    return false;
  }
  bool changed = false;
  if (index >= names.getItemCount()) {
    if (!names.setItemCount(index + 1)) {
      logIndex(refusal, index);
      return false;
    }
    changed = true;
  }
  if (names[index] != name) {
    names[index] = name;
    changed = true;
  }
  return changed;
}

void CViewColors::setColor(int index, const CString& name) {
  if (setName(colorNames, index, name, "WRONG COLOR INDEX %i")) isDirty = true;
}

void CViewColors::setSlotColor(int index, const CString& name) {
  if (setName(slotNames, index, name, "WRONG SLOT INDEX %i")) isDirty = true;
}

void CViewColors::setColorState(const CString& name) {
  // A known state only moves currentState and leaves the record clean, because update already
  // looked up every known state; a new state needs a refresh to extend the tables.
  const int known = findColorState(name);
  if (known >= 0) {
    currentState = known;
    return;
  }
  colorStates.add(name);
  currentState = colorStates.getItemCount() - 1;
  isDirty = true;
}

int CViewColors::findColorState(const CString& name) const {
  for (int i = 0; i < colorStates.getItemCount(); ++i)
    if (colorStates[i] == name) return i;
  return -1;
}

void CViewColors::setDisabledColorNames(const CString& name) {
  // Returns early only when both names already equal name; otherwise both are set to it.
  if (name == disabledColorName && name == disabledTextColorName) return;
  disabledColorName = name;
  disabledTextColorName = name;
  isDirty = true;
}

void CViewColors::setPalette(const CPalette* newPalette) {
  if (newPalette == palette) return;
  palette = newPalette;
  isDirty = true;
}

void CViewColors::setDynamicPalette(const CDynamicPalette* newPalette) {
  if (newPalette == dynamicPalette) return;
  dynamicPalette = newPalette;
  isDirty = true;
}

void CViewColors::setGradientPhase(double phase) {
  if (std::fabs(phase - gradientPhase) <= PhaseTolerance) return;
  gradientPhase = phase;
  isDirty = true;
}

// --- look-ups ---------------------------------------------------------------------------------------

CString CViewColors::composeName(const CString& name, const CString& state) const {
  CString composed;
  // Example: base "Button", name "Text", state "Active" give "ButtonText_Active"; name "/Accent"
  // with the empty state 0 gives "Accent".
  if (name.getLength() > 0 && name[0] == '/') {
    composed = name.substr(1);
  } else {
    composed.append(baseColorName);
    composed.append(name);
  }
  if (!state.isEmpty()) {
    composed += '_';
    composed.append(state);
  }
  return composed;
}

const CColor* CViewColors::lookUp(const CString& name, double phase) const {
  // The dynamic palette answers only where no static palette is set.
  if (palette) return &palette->findColor(name, phase);
  return dynamicPalette ? dynamicPalette->findColor(name, phase) : nullptr;
}

const CColor* CViewColors::getDefaultColor() const {
  if (palette) return &palette->getDefaultColor();
  return dynamicPalette ? dynamicPalette->getDefaultColor() : nullptr;
}

void CViewColors::lookUpAll(const CStructArray<CString, 32>& names, CArray<const CColor*, 32>& table) {
  // The table is state-major: entry i + nameCount * state. Example: 3 names and 2 states give 6
  // entries, and name 1 in state 1 sits at 4.
  const int count = names.getItemCount() * colorStates.getItemCount();
  if (!table.setItemCount(count)) {
    // An emptied table makes every later read fall outside it, so readers get the default colour.
    table.clear();
    return;
  }
  for (int state = 0; state < colorStates.getItemCount(); ++state)
    for (int i = 0; i < names.getItemCount(); ++i)
      table[i + names.getItemCount() * state] = lookUp(composeName(names[i], colorStates[state]), gradientPhase);
}

void CViewColors::update() {
  // isDirty stays set here, so the next update tries again once a root is set.
  if (!rootColors) {
    CConsole::writeToLog("RootColors IS NULL");
    return;
  }
  // Comparing palettes picks up palette changes made on the root record, which never marks this
  // record dirty itself.
  if (!isDirty && palette == rootColors->palette && dynamicPalette == rootColors->dynamicPalette) return;
  // Cleared before the palette check: a record without palettes stays clean until a setter or a
  // root palette change dirties it again.
  isDirty = false;
  palette = rootColors->palette;
  dynamicPalette = rootColors->dynamicPalette;
  if (!palette && !dynamicPalette) {
    CConsole::writeToLog("PALETTE IS NULL");
    return;
  }
  lookUpAll(colorNames, colors);
  lookUpAll(slotNames, slotColors);
  // Disabled colours use phase 0 and the plain names, without base name or state.
  disabledColor = lookUp(disabledColorName, 0);
  disabledTextColor = lookUp(disabledTextColorName, 0);
}

int CViewColors::entryOf(int index, int stateIndex, int nameCount, int tableCount) noexcept {
  if (index < 0 || index >= nameCount || stateIndex < 0) return -1;
  // The product is computed in long long so a large index cannot overflow int. Example: index 2, 3
  // names, state 1 give entry 5, valid only when the table holds more than 5 entries.
  const long long entry = index + static_cast<long long>(nameCount) * stateIndex;
  return entry < tableCount ? int(entry) : -1;
}

const CColor* CViewColors::getColor(int index) const { return getColor(index, currentState); }

const CColor* CViewColors::getColor(int index, int stateIndex) const {
  const int entry = entryOf(index, stateIndex, colorNames.getItemCount(), colors.getItemCount());
  if (entry >= 0) return colors[entry];
  logIndex("WRONG COLOR INDEX %i", index);
  return getDefaultColor();
}

const CColor* CViewColors::getSlotColor(int slot, int stateIndex) const {
  const int entry = entryOf(slot, stateIndex, slotNames.getItemCount(), slotColors.getItemCount());
  if (entry >= 0) return slotColors[entry];
  logIndex("WRONG SLOT INDEX %i", slot);
  return getDefaultColor();
}

bool CViewColors::isColorExists(int index) const {
  if (!palette && !dynamicPalette) return false;
  const int entry = entryOf(index, currentState, colorNames.getItemCount(), colors.getItemCount());
  // Existence is a pointer comparison: a name the palette answers with its default colour's
  // address counts as absent.
  return entry >= 0 && colors[entry] != getDefaultColor();
}

const CColor* CViewColors::findColor(const CString& name) const {
  // Uses the root record's palettes, so a record that has not been updated yet still finds
  // colours; no base name or state is added.
  const CViewColors* root = rootColors ? rootColors : this;
  return root->lookUp(name, 0);
}

}  // namespace qen
