/*
 * Lists the visualisation export slots for a chooser. init binds the exchange and the colour
 * swatch and declares the one required slot parameter, and the exchange's names-changed event
 * re-announces the list. generateList walks the slot parameter's integer range, mapping value 0 to
 * no slot and value i to exchange slot i - 1.
 */
#include "UI/CDynListAudioExportSlots.h"

#include "Audio/CAudioParamConverter.h"
#include "UI/CUIParam.h"

namespace qen {

using C = CDynListAudioExportSlots;

CObject* C::create() { return new CDynListAudioExportSlots; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("update-slot-names", &C::_onUpdateSlotNames);
}

CErrorCode C::_onUpdateSlotNames(CObject* object) {
  if (auto err = static_cast<C*>(object)->onUpdateSlotNames()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::init() {
  if (auto err = CDynListAudio::init()) return QEN_ERR(std::move(err), getFullName(), "");
  colorSwatch.bindByAttr(this, "color-swatch", CString::EmptyString, nullptr);
  isImport = getBoolAttribute("is-import");
  vizExchange.bind(this, "ui.viz-exchange", CString::EmptyString, nullptr, CString::EmptyString);
  vizExchange.listen("export-slot-names-changed", "update-slot-names");
  // Nothing is listed until the slot parameter is activated, since usableParam checks this flag.
  areRequiredParamsActive = false;
  addParamEntry(0, "ui-param-export-slot", true, true);
  return {};
}

CErrorCode C::onUpdateSlotNames() {
  if (auto err = notifyDynListChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::getColorNameFromSlot(CVizExchange* exchange, int slot, CString& name, int& colorIndex) {
  colorIndex = -1;
  name = exchange ? exchange->getExportSlotName(slot) : CString();
  // Example: "Bass|color=3" gives colour 3 and the name "Bass"; "Bass|color=x" gives -1 and keeps
  // the whole name, as does a name without "|".
  const int bar = name.rfindChar('|');
  if (bar < 0) return;
  const CString tail = name.substr(bar + 1);
  if (!tail.doPatternMatch(CString("color=*"))) return;
  colorIndex = tail.substr(6).getInt(-1);
  if (colorIndex >= 0) name = name.substr(0, bar);
}

void C::generateList(int listId, CStructArray<CString, 32>& items) {
  CUIParam* param = usableParam(0);
  if (!param) return;
  // The range ends are rounded, so a slot parameter of 0 to 8 gives one candidate item per value
  // from 0 through 8.
  const int low = int(CAudioParamConverter::nearest(param->getMinValue(0)));
  const int high = int(CAudioParamConverter::nearest(param->getMaxValue(0)));
  // A missing exchange is logged by the reference; every slot then counts as unnamed.
  CVizExchange* exchange = vizExchange.operator->();
  for (int i = low; i <= high; ++i) {
    // Marks are recorded at the position in items, which differs from i when unnamed slots are
    // skipped or items were already there.
    const int position = items.getItemCount();
    if (i == 0) {
      items.add(CString("---"));
      recordListItem(listId, position).value = 0;
      continue;
    }
    CString name;
    int colorIndex = -1;
    getColorNameFromSlot(exchange, i - 1, name, colorIndex);
    // A name that is only a colour mark is cut to nothing, yet the slot is named.
    const bool isNamed = !name.isEmpty() || colorIndex >= 0;
    // An import list drops unnamed slots altogether and records no mark for them.
    if (isImport && !isNamed) continue;
    CListItem& mark = recordListItem(listId, position);
    mark.value = i;
    // Unnamed slots, and export lists in short form, show only the number; an import list shows
    // names even in short form.
    if ((isShortForm && !isImport) || !isNamed) {
      items.add(CString::itos(i));
      continue;
    }
    if (!isImport) mark.isDisabled = true;
    if (colorIndex >= 0) {
      CColorSwatch* swatch = colorSwatch.operator->();
      // The swatch colour travels as an image tag inside the item text; without a swatch the tag
      // holds an empty colour.
      name += " [IMG=is.button#Color:";
      if (swatch) name += swatch->getColor(colorIndex);
      name += "]";
    }
    items.add(name);
  }
}

}  // namespace qen
