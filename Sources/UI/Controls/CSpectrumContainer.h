#pragma once
// A view that makes and drives a family of spectrum views over one display area: the main
// spectrum (this instance's live data), an optional underlay (another group's live data),
// static spectra whose data and settings live in interface parameters, and imports of other
// instances' export slots, each live one optionally with a companion of a second stream. It
// keeps two label lists elsewhere in the interface in step: the shown imports and the visible
// static spectra.
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace qen {

class CAudioVizDataSpectrum;
class CColorSwatch;
class CSpectrum;
class CUIParam;
class CVizExchange;

/// See the file comment. Interface thread only. The class has no creator row in this system;
/// a row can register it under a tag of its own.
class CSpectrumContainer : public CView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// One spectrum slot of the container: the settings its children get and the children
  /// themselves (owned by the container's tree, only referred to here).
  struct CSpectrumStruct {
    int colorIndex = 0;
    double gainShift = 0;
    /// Given to the children's "group-selector" when not empty.
    CString groupSelector;
    /// While false the record's children are released.
    bool isActive = false;
    bool isStatic = false;
    /// False hides the children ("is-hidden" 1).
    bool isVisible = true;
    cptr<CSpectrum*> spectrum;
    /// The companion, showing vizNameExtra.
    cptr<CSpectrum*> extraSpectrum;
    /// The export slot the children were made for.
    int builtSlot = 0;
    /// The zero-based export slot shown; -1 none (own live data or a static curve).
    int exportSlot = -1;
    /// The companion's visualisation name; empty: no companion.
    CString vizNameExtra;
  };

  /// A new container; the creator a test or a tag of the product's own registers.
  static CObject* create();
  /// CView's handlers, then the three list and slot-name events and "freeze".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onFreeze(CObject* object, CEventParams& params);
  static CErrorCode _onSpecImportListReady(CObject* object);
  static CErrorCode _onSpecStaticListReady(CObject* object);
  static CErrorCode _onUpdateSlotNames(CObject* object);

  CSpectrumContainer();
  ~CSpectrumContainer() override;

  /// After CView's: reads the set-up attributes once, sizes the records, binds the swatch, the
  /// exchange and the two lists (waiting for a list's "view-ready" when it does not exist yet).
  CErrorCode init() override;
  /// After CView's: creates the children of every active record.
  CErrorCode initChilds() override;

  // ---- CUIParamUpdateHandler ----
  /// Keeps the nine parameters by their names.
  void registerParam(CUIParam* param) override;
  /// Applies a change of a parameter to the records, the lists and the children.
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;

  // ---- handlers ----
  /// "freeze": runs "freeze" with the same parameters on the spectra "index" chooses (-1 the
  /// main and the underlay, 0 .. imports - 1 that import, else none), each before its
  /// companion; stops at the first failure. Static spectra are never frozen.
  virtual CErrorCode onFreeze(CEventParams& params);
  /// The import list became ready: fills it.
  virtual CErrorCode onSpecImportListReady();
  /// The static list became ready: refreshes the static spectra and the list.
  virtual CErrorCode onSpecStaticListReady();
  /// The export slot names changed: reapplies the slots.
  virtual CErrorCode onUpdateSlotNames();

  // ---- operations ----
  /// Brings the underlay's, the main and every import record's children in line.
  CErrorCode rebuildSpectrums();
  /// Releases, updates or creates one record's children.
  CErrorCode rebuildSingleSpectrum(CSpectrumStruct& record);
  /// Creates one spectrum child "spectrum" from the "spectrum-tag" template.
  CErrorCode createSpectrum(cptr<CSpectrum*>& out, const CString& groupSelector, const CString& vizName, int colorIndex,
                            int exportSlot, int exportGroup, bool isStatic, double gainShift, bool isVisible);
  /// Clears the main and (when active) the underlay spectra and their companions.
  CErrorCode clearAllSpectrums();
  /// Refreshes the static records and their spectra and rewrites the static list; nothing
  /// until all five static parameters registered.
  CErrorCode updateStaticSpectrums();
  /// Empties and, when imports are shown, refills the import list.
  CErrorCode updateImportSpectrums();

  // ---- snapshots ----
  /// The spectrum of static record index; null outside 0 .. count - 1 or when it has none.
  CSpectrum* getStaticSpectrum(int index);
  /// True when the main spectrum (or, fromExtra, its companion) exists and has a sum.
  bool isReadyToTakeSnapshot(bool fromExtra);
  /// Stores the current sum of the main spectrum (or its companion) into static slot element
  /// and shows the slot; nothing without the spectrum or the static data parameter.
  CErrorCode takeSnapshot(int element, bool fromExtra);
  /// Stores reference curve type (0 flat, 1 -3 dB and 2 -6 dB per octave, 3 A-, 4 B- and 5
  /// C-weighting, all about -45 dB at 1 kHz) into static slot element and shows the slot;
  /// another type or no static data parameter stores nothing and succeeds.
  CErrorCode predefSnapshot(int element, int type);
  /// Fills record with reference curve type as levels in dB: 2049 values of a 4096-point
  /// transform at 44100 Hz, mode 2, 60 s. False for a type outside 0 .. 5 or when memory is
  /// refused.
  static bool makePredefinedCurve(int type, CAudioVizDataSpectrum& record);

  // ---- state ----
  CSpectrumStruct& getMainSpectrum() noexcept { return mainSpectrum; }
  CSpectrumStruct& getUnderlaySpectrum() noexcept { return underlaySpectrum; }
  CStructArray<CSpectrumStruct, 32>& getImportSpectrums() noexcept { return importSpectrums; }
  CStructArray<CSpectrumStruct, 32>& getStaticSpectrums() noexcept { return staticSpectrums; }
  bool getUseUnderlay() const noexcept { return useUnderlay; }
  int getImportSlotCount() const noexcept { return importSlotCount; }

 private:
  // The rounded value of an element (half away from zero).
  static int roundedValue(CUIParam* param, int element, int group = -1);
  // The colour update of "ui-param-import-color".
  CErrorCode applyImportColors();
  // The slot update of "ui-param-import-slots".
  void applyImportSlots();
  // Binds a list target and waits for the list's "view-ready" when it does not exist yet.
  void bindList(CTarget<CObject*>& list, const char* attribute, const char* readyHandler);
  // The slot's name and colour index; empty and -1 without an exchange.
  void slotNameAndColor(int slot, CString& name, int& colorIndex);

  CTarget<CColorSwatch*> colorSwatch;
  CStructArray<CSpectrumStruct, 32> importSpectrums;
  int importSlotCount = 0;
  bool isAlwaysShowImportSpectrums = false;
  bool isExtractImportColorFromSlotName = false;
  CSpectrumStruct mainSpectrum;
  CTarget<CObject*> exportSpecImportList;
  CTarget<CObject*> exportSpecStaticList;
  CStructArray<CSpectrumStruct, 32> staticSpectrums;
  CUIParam* uiParamImportSlots = nullptr;
  CUIParam* uiParamImportColor = nullptr;
  CUIParam* uiParamSpecUnderlayGroup = nullptr;
  CUIParam* uiParamShowImportSpectrums = nullptr;
  CUIParam* uiParamStaticColor = nullptr;
  CUIParam* uiParamStaticData = nullptr;
  CUIParam* uiParamStaticEnable = nullptr;
  CUIParam* uiParamStaticName = nullptr;
  CUIParam* uiParamStaticShift = nullptr;
  CSpectrumStruct underlaySpectrum;
  bool useUnderlay = false;
  CTarget<CVizExchange*> vizExchange;
};

}  // namespace qen
