#pragma once
// The list of the process-wide visualisation export slots, for choosing a slot to export to or
// to import from: "---" for no slot, then one item per slot of the range of the interface
// parameter "ui-param-export-slot", named after the slot where the audio side named it.
#include "Core/CTarget.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynListAudio.h"
#include "UI/CVizExchange.h"

namespace qen {

/// See the file comment. An export list shows named slots disabled (they are in use); an import
/// list ("is-import") shows only named slots. Without the exchange "ui.viz-exchange" every
/// slot counts as unnamed; without the swatch "color-swatch" colour names are empty.
class CDynListAudioExportSlots : public CDynListAudio {
 public:
  /// Creator of the list.
  static CObject* create();
  /// CObject's handlers and the event "update-slot-names".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onUpdateSlotNames(CObject* object);

  CDynListAudioExportSlots() = default;
  ~CDynListAudioExportSlots() override = default;

  /// Binds the swatch and the exchange, follows the exchange's "export-slot-names-changed" and
  /// adds the required entry 0, "ui-param-export-slot".
  CErrorCode init() override;
  /// New slot names: forgets the marks and sends "dynamic-list-updated".
  virtual CErrorCode onUpdateSlotNames();
  /// Appends the items (items already there stay) with their values and disabled marks.
  void generateList(int listId, CStructArray<CString, 32>& items) override;

  /// The name of a slot as the exchange (may be null) knows it and the colour index its name
  /// carries after "|color=" (-1 for none or no number); with an index of 0 or more the name is
  /// cut before the last "|".
  static void getColorNameFromSlot(CVizExchange* exchange, int slot, CString& name, int& colorIndex);

  bool getIsImport() const noexcept { return isImport; }

 private:
  CTarget<CColorSwatch*> colorSwatch;
  bool isImport = false;
  CTarget<CVizExchange*> vizExchange;
};

}  // namespace qen
