/*
 * Keeps the child spectrum views of one display, each described by a CSpectrumStruct record: a
 * main spectrum, an optional underlay picked by a group selector, import spectra bound to export
 * slots, and static spectra loaded from UI parameters. Registered UI parameters arrive in
 * updateParamState, which writes slots and colours into the records and then calls
 * rebuildSingleSpectrum for each, releasing, re-creating or just re-attributing its child views.
 * Two separate list views get one label per shown import or static curve, and are filled once
 * those lists report ready if they are missing at init. Snapshots copy the main view's sum, or a
 * computed reference curve, into the static-data parameter.
 */
#include "UI/Controls/CSpectrumContainer.h"

#include <algorithm>
#include <cmath>

#include "UI/CColorSwatch.h"
#include "UI/CDynListAudioExportSlots.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CSpectrum.h"

namespace qen {

using C = CSpectrumContainer;

namespace {

// Companions are drawn at this opacity over their main spectrum.
constexpr double CompanionOpacity = 0.55;

}  // namespace

CObject* C::create() { return new CSpectrumContainer; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("freeze", &_onFreeze);
  handlers.regEvent("specimport-list-ready", &_onSpecImportListReady);
  handlers.regEvent("specstatic-list-ready", &_onSpecStaticListReady);
  handlers.regEvent("update-slot-names", &_onUpdateSlotNames);
}

// Each static event handler casts the object back to the container and forwards to the member of
// the same name.
CErrorCode C::_onFreeze(CObject* object, CEventParams& params) { return static_cast<C*>(object)->onFreeze(params); }
CErrorCode C::_onSpecImportListReady(CObject* object) { return static_cast<C*>(object)->onSpecImportListReady(); }
CErrorCode C::_onSpecStaticListReady(CObject* object) { return static_cast<C*>(object)->onSpecStaticListReady(); }
CErrorCode C::_onUpdateSlotNames(CObject* object) { return static_cast<C*>(object)->onUpdateSlotNames(); }

C::CSpectrumContainer() = default;

C::~CSpectrumContainer() {
  vizExchange.reset();
  exportSpecStaticList.reset();
  exportSpecImportList.reset();
  colorSwatch.reset();
}

// --- set-up -----------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  colorSwatch.bindRequired(this, CString(), CString(), this, CString("color-swatch"));
  // Only a count of zero or more sizes importSpectrums; a negative one leaves it as constructed.
  importSlotCount = getIntAttribute("import-slot-count");
  if (importSlotCount >= 0) importSpectrums.setItemCount(importSlotCount);
  isExtractImportColorFromSlotName = getBoolAttribute("is-extract-import-color-from-slot-name");
  isAlwaysShowImportSpectrums = getBoolAttribute("is-always-show-import-spectrums");
  useUnderlay = getBoolAttribute("use-underlay");

  vizExchange.bindRequired(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
  // A change of export slot names is routed to update-slot-names, which reruns the whole
  // import-slot path.
  vizExchange.listen(CString("export-slot-names-changed"), CString("update-slot-names"));

  // The main record is always active; the underlay becomes active only with a group selector and
  // takes the main's extra viz name, so it gets a companion too.
  mainSpectrum.isActive = true;
  mainSpectrum.vizNameExtra = getStringAttribute("viz-name-extra");
  const CString& underlaySelector = getStringAttribute("group-selector-extra");
  if (!underlaySelector.isEmpty()) {
    underlaySpectrum.groupSelector = underlaySelector;
    underlaySpectrum.isActive = true;
    underlaySpectrum.vizNameExtra = mainSpectrum.vizNameExtra;
  }
  const int staticCount = getIntAttribute("static-spectrum-count-max");
  if (staticCount > 0) staticSpectrums.setItemCount(staticCount);
  // Flagged static, these records get is-static on their view and never a companion.
  for (int i = 0; i < staticSpectrums.getItemCount(); ++i) staticSpectrums[i].isStatic = true;

  bindList(exportSpecImportList, "export-specimport-list", "specimport-list-ready");
  bindList(exportSpecStaticList, "export-specstatic-list", "specstatic-list-ready");
  return {};
}

// When the attribute names a list that is not bound yet, the container waits for that object's
// view-ready and fills the list in readyHandler then.
void C::bindList(CTarget<CObject*>& list, const char* attribute, const char* readyHandler) {
  list.bindByAttr(this, CString(attribute), CString(), nullptr);
  const CString& name = getStringAttribute(attribute);
  if (!name.isEmpty() && !list.get()) listenObject(buildObjectName(name), CString("view-ready"), CString(readyHandler));
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Spectra are built only after the children exist, so later calls only adjust them.
  if (auto err = rebuildSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- parameters -------------------------------------------------------------------------------------------

void C::registerParam(CUIParam* param) {
  struct CSlot {
    const char* name;
    CUIParam* C::*member;
  };
  // Parameters are matched by name; an unknown name is ignored and a second parameter of the same
  // name replaces the first.
  static const CSlot slots[] = {{"ui-param-import-slots", &C::uiParamImportSlots},
                                {"ui-param-import-color", &C::uiParamImportColor},
                                {"ui-param-spec-underlay-group", &C::uiParamSpecUnderlayGroup},
                                {"ui-param-show-import-spectrums", &C::uiParamShowImportSpectrums},
                                {"ui-param-static-color", &C::uiParamStaticColor},
                                {"ui-param-static-data", &C::uiParamStaticData},
                                {"ui-param-static-enable", &C::uiParamStaticEnable},
                                {"ui-param-static-name", &C::uiParamStaticName},
                                {"ui-param-static-shift", &C::uiParamStaticShift}};
  const CString name = param->getName();
  for (const CSlot& slot : slots)
    if (name == slot.name) this->*slot.member = param;
}

int C::roundedValue(CUIParam* param, int element, int group) {
  const double v = param->getRealValue(element, group);
  // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, -1.4 gives -1.
  return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
}

// The cases cascade: a slot change reapplies slots and then reruns the colour case, an
// underlay-group change reruns the colour case, and the colour case recolours, rebuilds the import
// labels and rebuilds the children. A null parameter, including an unregistered one passed back
// in, does nothing.
CErrorCode C::updateParamState(CUIParam* param, int, int) {
  if (!param) return {};
  if (param == uiParamImportColor) {
    if (auto err = applyImportColors()) return err;
    if (auto err = updateImportSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = rebuildSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (param == uiParamImportSlots) {
    applyImportSlots();
    if (auto err = updateParamState(uiParamImportColor, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (param == uiParamSpecUnderlayGroup) {
    if (auto err = updateParamState(uiParamImportColor, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (param == uiParamStaticColor || param == uiParamStaticData || param == uiParamStaticEnable ||
      param == uiParamStaticName || param == uiParamStaticShift) {
    if (auto err = updateStaticSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (param == uiParamShowImportSpectrums) {
    if (auto err = updateImportSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = rebuildSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::applyImportColors() {
  CUIParam* colors = uiParamImportColor;
  // Element 0 colours the main, element 1 the underlay, elements from 2 on the imports. With three
  // imports and a colour parameter of seven elements, count is 7 and importSpectrums grows to five
  // records.
  const int count = std::max(importSpectrums.getItemCount() + 2, colors->getElementCount(-1));
  for (int i = 0; i < count; ++i) {
    const int v = roundedValue(colors, i);
    if (i == 0) {
      mainSpectrum.colorIndex = v;
    } else if (i == 1 && !useUnderlay) {
      underlaySpectrum.colorIndex = v;
    } else if (i == 1) {
      // This error returns after the main colour was already written.
      if (!uiParamSpecUnderlayGroup)
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CSpectrumContainer_updateParamState_NoUnderlayGroup Unable to find underlay group UI "
                       "parameter.");
      const int group = roundedValue(uiParamSpecUnderlayGroup, 0) - 1;
      underlaySpectrum.colorIndex = group < 0 ? 0 : roundedValue(colors, 0, group);
    } else if (!isExtractImportColorFromSlotName) {
      // With colours taken from slot names these elements are skipped and applyImportSlots sets
      // the import colours instead.
      if (i - 2 >= importSpectrums.getItemCount()) importSpectrums.setItemCount(i - 1);
      importSpectrums[i - 2].colorIndex = v;
    }
  }
  return {};
}

void C::slotNameAndColor(int slot, CString& name, int& colorIndex) {
  // Without an exchange (logged by its reference) every slot reads as unnamed and uncoloured.
  CVizExchange* exchange = vizExchange.get();
  // Both outputs are reset first, so a slot the exchange does not fill reads as an empty name and
  // -1.
  name = CString();
  colorIndex = -1;
  if (exchange) CDynListAudioExportSlots::getColorNameFromSlot(exchange, slot, name, colorIndex);
}

void C::applyImportSlots() {
  CUIParam* slots = uiParamImportSlots;
  const int count = std::max(importSpectrums.getItemCount(), slots->getElementCount(-1));
  // Every import is first deactivated and given the main's extra viz name, so a record the
  // parameter does not switch on stays off.
  for (int i = 0; i < importSpectrums.getItemCount(); ++i) {
    importSpectrums[i].isActive = false;
    importSpectrums[i].vizNameExtra = mainSpectrum.vizNameExtra;
  }
  for (int i = 0; i < count; ++i) {
    const int v = roundedValue(slots, i);
    if (i >= importSpectrums.getItemCount()) importSpectrums.setItemCount(i + 1);
    CSpectrumStruct& record = importSpectrums[i];
    // The parameter is 1-based with 0 meaning off: a value of 3 binds slot 2 and activates the
    // record, 0 gives slot -1 and leaves it inactive.
    record.exportSlot = v - 1;
    record.isActive = v - 1 >= 0;
    if (isExtractImportColorFromSlotName) {
      CString name;
      int colorIndex = -1;
      slotNameAndColor(v - 1, name, colorIndex);
      // A slot without a colour keeps the record's current colour.
      if (colorIndex >= 0) record.colorIndex = colorIndex;
    }
  }
}

// --- children ---------------------------------------------------------------------------------------------

CErrorCode C::rebuildSpectrums() {
  // Each record is handled in turn and the first error stops the rest.
  if (auto err = rebuildSingleSpectrum(underlaySpectrum)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = rebuildSingleSpectrum(mainSpectrum)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < importSpectrums.getItemCount(); ++i)
    if (auto err = rebuildSingleSpectrum(importSpectrums[i])) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::rebuildSingleSpectrum(CSpectrumStruct& record) {
  // A record whose slot changed, or that is now inactive, loses both views; an inactive one stops
  // here with none.
  if (record.builtSlot != record.exportSlot || !record.isActive) {
    for (cptr<CSpectrum*>* child : {&record.spectrum, &record.extraSpectrum}) {
      if (*child) (*child)->releaseBridged();
      *child = nullptr;
    }
    if (!record.isActive) return {};
  }
  // A view that survived only gets its visibility, colour and gain shift updated, with no new
  // child.
  if (record.spectrum) {
    for (CSpectrum* child : {record.spectrum.get(), record.extraSpectrum.get()}) {
      if (!child) continue;
      if (auto err = child->setAttribute(CString("is-hidden"), record.isVisible ? 0 : 1, true))
        return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = child->setAttribute(CString("color-index"), record.colorIndex, true))
        return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = child->setAttribute(CString("gain-shift"), record.gainShift, true))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
    return {};
  }
  if (auto err = createSpectrum(record.spectrum, record.groupSelector, CString(), record.colorIndex, record.exportSlot, -1,
                                record.isStatic, record.gainShift, record.isVisible))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Only a non-static record with an extra viz name gets a companion view.
  if (!record.vizNameExtra.isEmpty() && !record.isStatic)
    if (auto err = createSpectrum(record.extraSpectrum, record.groupSelector, record.vizNameExtra, record.colorIndex,
                                  record.exportSlot, -1, false, record.gainShift, record.isVisible))
      return QEN_ERR(std::move(err), getFullName(), "");
  // builtSlot is written only after every view was created, so a failed creation leaves it stale
  // and the next rebuild releases and creates both views again.
  record.builtSlot = record.exportSlot;
  return {};
}

CErrorCode C::createSpectrum(cptr<CSpectrum*>& out, const CString& groupSelector, const CString& vizName, int colorIndex,
                             int exportSlot, int exportGroup, bool isStatic, double gainShift, bool isVisible) {
  CEventParams attrs;
  attrs[CString("is-hidden")] = isVisible ? 0 : 1;
  attrs[CString("color-index")] = colorIndex;
  attrs[CString("export-slot")] = exportSlot;
  attrs[CString("export-group")] = exportGroup;
  attrs[CString("gain-shift")] = gainShift;
  // Slot-bound spectra and the others get different z-index strings.
  attrs[CString("z-index")].assignOptimal(CString(exportSlot >= 0 ? "1 ^" : "100 ^"));
  if (!groupSelector.isEmpty()) attrs[CString("group-selector")].assignOptimal(groupSelector);
  // A companion is drawn at CompanionOpacity over its main spectrum.
  if (!vizName.isEmpty()) {
    attrs[CString("draw-opacity")] = CompanionOpacity;
    attrs[CString("viz-name")].assignOptimal(vizName);
  }
  if (isStatic) {
    attrs[CString("is-static")] = 1;
    // A static view gets an empty viz name, overriding any vizName passed in.
    attrs[CString("viz-name")].assignOptimal(CString());
  }
  if (auto err = createChild(out, getStringAttribute("spectrum-tag"), CString("spectrum"), true, &attrs))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::clearAllSpectrums() {
  // Only the main and underlay views are cleared, and only while their records are active; imports
  // and statics are left as they are.
  for (CSpectrumStruct* record : {&mainSpectrum, &underlaySpectrum}) {
    if (!record->isActive) continue;
    if (record->spectrum) record->spectrum->onClear();
    if (record->extraSpectrum) record->extraSpectrum->onClear();
  }
  return {};
}

// --- static spectra, imports and label lists --------------------------------------------------------------

CErrorCode C::updateStaticSpectrums() {
  // Nothing happens until all five static parameters are registered.
  if (!uiParamStaticColor || !uiParamStaticData || !uiParamStaticEnable || !uiParamStaticName || !uiParamStaticShift)
    return {};
  CObject* list = exportSpecStaticList.get();
  CStructArray<CString, 32> titles;
  CStructArray<CString, 32> colors;
  for (int l = 0; l < staticSpectrums.getItemCount(); ++l) {
    CSpectrumStruct& record = staticSpectrums[l];
    record.isActive = true;
    record.isVisible = uiParamStaticEnable->getRealValue(l, -1) > 0.5;
    record.colorIndex = roundedValue(uiParamStaticColor, l);
    CString shift;
    uiParamStaticShift->getStringValue(l, shift, -1, -1, 0);
    // The gain shift is parsed from the shift parameter's text form.
    record.gainShift = shift.getDouble(0);
    if (auto err = rebuildSingleSpectrum(record)) return QEN_ERR(std::move(err), getFullName(), "");
    CSpectrum* spectrum = record.spectrum;
    if (!spectrum) continue;
    if (auto err = spectrum->readFromUIParam(uiParamStaticData, l)) return QEN_ERR(std::move(err), getFullName(), "");
    const CSpectrumBuilder& builder = spectrum->getMainBuilder();
    // A label is made only when the loaded builder holds exactly one active channel and the record
    // is visible.
    const bool holdsData = builder.channelActive.getItemCount() == 1 && builder.channelActive[0];
    if (list && holdsData && record.isVisible) {
      CString& title = titles.add();
      uiParamStaticName->getStringValue(l, title, -1, -1, 0);
      colors.add(spectrum->getColorName());
    }
  }
  // Surplus labels are released from the front and missing ones created, so that label k ends up
  // holding title k and colour k.
  if (!list) return {};
  while (list->getChilds().getItemCount() > titles.getItemCount()) list->getChilds()[0]->release();
  while (list->getChilds().getItemCount() < titles.getItemCount()) {
    CObject* label = nullptr;
    if (auto err = list->createChild(label, getStringAttribute("export-label-tag"), CString("label"), true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  for (int k = 0; k < titles.getItemCount(); ++k) {
    CObject* label = list->getChilds()[k];
    if (auto err = label->setAttribute(CString("title"), titles[k], true)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = label->setAttribute(CString("color"), colors[k], true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::updateImportSpectrums() {
  CObject* list = exportSpecImportList.get();
  if (!list || !uiParamImportSlots || !uiParamImportColor) return {};
  // Every call releases all labels and makes them anew, so a hidden import list ends up empty.
  for (int i = 0; i < list->getChilds().getItemCount(); ++i) list->getChilds()[i]->releaseBridged();
  bool isShown = isAlwaysShowImportSpectrums;
  if (uiParamShowImportSpectrums && uiParamShowImportSpectrums->getRealValue(0, -1) > 0.5) isShown = true;
  if (!isShown) return {};
  CColorSwatch* swatch = colorSwatch.get();
  for (int i = 0; i < importSpectrums.getItemCount(); ++i) {
    const CSpectrumStruct& record = importSpectrums[i];
    // One label per active, visible import, named and coloured from its export slot.
    if (!record.isActive || !record.isVisible) continue;
    CString name;
    int colorIndex = -1;
    slotNameAndColor(record.exportSlot, name, colorIndex);
    // Without a swatch (logged by its reference) the labels get no colour.
    CEventParams attrs;
    attrs[CString("title")].assignOptimal(name);
    attrs[CString("color")].assignOptimal(swatch ? swatch->getColor(colorIndex) : CString());
    CObject* label = nullptr;
    if (auto err = list->createChild(label, getStringAttribute("export-label-tag"), CString("label"), true, &attrs))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onFreeze(CEventParams& params) {
  const int index = params[CString("index")].getInt(0);
  CStructArray<CSpectrumStruct*, 32> records;
  // Index -1 freezes the main and underlay, an index inside importSpectrums freezes that import,
  // and any other index freezes nothing; companions receive the same params.
  if (index == -1) {
    records.add(&mainSpectrum);
    records.add(&underlaySpectrum);
  } else if (index >= 0 && index < importSpectrums.getItemCount()) {
    records.add(&importSpectrums[index]);
  }
  for (int i = 0; i < records.getItemCount(); ++i) {
    CSpectrumStruct& record = *records[i];
    if (record.spectrum)
      if (auto err = record.spectrum->runEvent(CString("freeze"), params)) return QEN_ERR(std::move(err), getFullName(), "");
    if (record.extraSpectrum)
      if (auto err = record.extraSpectrum->runEvent(CString("freeze"), params))
        return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- snapshots ----------------------------------------------------------------------------------------------

namespace {

// The reference curves' level at 1 kHz.
constexpr double ReferenceLevel = -45.0;
// Their record: a 4096-point transform at 44100 Hz, averaged over a minute.
constexpr double ReferenceSampleRate = 44100.0;
constexpr int ReferenceFFTSize = 4096;
constexpr int ReferenceMode = 2;
constexpr double ReferenceDuration = 60.0;

// The weighting responses, with f² = F; the constants are the squared corner frequencies.
double responseA(double f) {
  const double F = f * f;
  return 1.4884e8 * F * F / ((F + 424.36) * std::sqrt((F + 11599.29) * (F + 544496.41)) * (F + 1.4884e8));
}
double responseB(double f) {
  const double F = f * f;
  return 1.4884e8 * f * F / ((F + 424.36) * std::sqrt(F + 25122.25) * (F + 1.4884e8));
}
double responseC(double f) {
  const double F = f * f;
  return 1.4884e8 * F / ((F + 424.36) * (F + 1.4884e8));
}

// The level of curve type at f in dB.
double referenceLevel(int type, double f) {
  // Type 0 is flat; types 1 and 2 fall 3 and 6 dB per octave around 1 kHz, so type 2 at 4000 Hz is
  // -6 * 2 - 45 = -57 dB; types 3 to 5 follow the weightings.
  switch (type) {
    case 1:
      return -3.0 * std::log2(f / 1000.0) + ReferenceLevel;
    case 2:
      return -6.0 * std::log2(f / 1000.0) + ReferenceLevel;
    case 3:
      return 20.0 * std::log10(responseA(f)) + 2.0 + ReferenceLevel;
    case 4:
      return 20.0 * std::log10(responseB(f)) + 0.17 + ReferenceLevel;
    case 5:
      return 20.0 * std::log10(responseC(f)) + 0.06 + ReferenceLevel;
    default:
      return ReferenceLevel;
  }
}

}  // namespace

bool C::makePredefinedCurve(int type, CAudioVizDataSpectrum& record) {
  if (type < 0 || type > 5) return false;
  // 4096 / 2 + 1 = 2049 bins; bin i lies at 22050 * i / 2048 Hz, so bin 1 is about 10.77 Hz.
  const int bins = ReferenceFFTSize / 2 + 1;
  if (!record.setValueCount(bins)) return false;
  for (int i = 1; i < bins; ++i)
    record.values[i] = referenceLevel(type, ReferenceSampleRate * 0.5 * i / (ReferenceFFTSize / 2));
  // Bin 0 is at 0 Hz, where the logarithms diverge, so it repeats bin 1 instead.
  record.values[0] = record.values[1];
  record.sampleRate = ReferenceSampleRate;
  record.fftSize = ReferenceFFTSize;
  record.spectrumMode = ReferenceMode;
  record.duration = ReferenceDuration;
  return true;
}

CSpectrum* C::getStaticSpectrum(int index) {
  if (index < 0 || index >= staticSpectrums.getItemCount()) return nullptr;
  return staticSpectrums[index].spectrum;
}

bool C::isReadyToTakeSnapshot(bool fromExtra) {
  // fromExtra chooses the main record's companion view instead of its main view.
  CSpectrum* chosen = fromExtra ? mainSpectrum.extraSpectrum.get() : mainSpectrum.spectrum.get();
  return chosen && chosen->isSpectrumSumAvailable();
}

CErrorCode C::takeSnapshot(int element, bool fromExtra) {
  CSpectrum* chosen = fromExtra ? mainSpectrum.extraSpectrum.get() : mainSpectrum.spectrum.get();
  // Without a view or a static-data parameter nothing is stored and no error is returned.
  if (!chosen || !uiParamStaticData) return {};
  if (auto err = chosen->storeToUIParam(uiParamStaticData, element)) return QEN_ERR(std::move(err), getFullName(), "");
  // A stored snapshot also switches its static element on.
  if (uiParamStaticEnable) uiParamStaticEnable->setRealValue(element, 1.0, -1);
  return {};
}

CErrorCode C::predefSnapshot(int element, int type) {
  // An out-of-range type or a missing data parameter is ignored silently.
  if (!uiParamStaticData || type < 0 || type > 5) return {};
  CAudioVizDataSpectrum record;
  CSpectrumData data;
  if (!makePredefinedCurve(type, record) || !data.set(record, CString("1"), CString("C"), false))
    return QEN_ERR({}, getFullName(), "@qenstr_CSpectrumContainer_predefSnapshot_NoMemory Not enough memory for the curve.");
  CByteBuffer bytes;
  if (auto err = data.storeSet(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  // The serialised curve is moved into element 0 of the given parameter element, then that element
  // is enabled like a taken snapshot.
  uiParamStaticData->moveRawDataValue(element, 0, bytes);
  if (uiParamStaticEnable) uiParamStaticEnable->setRealValue(element, 1.0, -1);
  return {};
}

CErrorCode C::onSpecImportListReady() {
  if (auto err = updateImportSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onSpecStaticListReady() {
  if (auto err = updateStaticSpectrums()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onUpdateSlotNames() {
  // Rerunning the slot case refreshes slot-name colours, import labels and children.
  if (auto err = updateParamState(uiParamImportSlots, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
