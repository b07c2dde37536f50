/*
 * Implements a view that draws a frequency-spectrum curve. Live records arrive from a viz exchange
 * through onData and are matched by viz name, then either by the selected group or by an export
 * slot. Static data is loaded from an interface parameter, a spectrum file or a wave-file
 * analysis. Per-channel spectra and active flags sit in the main builder, while channelDataTimes
 * holds each channel's last arrival time so the update timer can expire silent channels. Every
 * change marks the graph dirty and redraws; prepareDraw then recomputes the range and point count
 * from the view areas and rebuilds, and draw renders the line, optionally filled. Freezing ignores
 * data and postpones clears.
 */
#include "UI/Controls/CSpectrum.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "Core/CFileReader.h"
#include "Core/CObjectLookup.h"
#include "Core/CReplaceFileWriter.h"
#include "Core/CompressedDataBlock.h"
#include "Other/CWaveFile.h"

#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewColors.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CProgressBar.h"
#include "UI/Controls/CSpectrumWaveAnalysis.h"

namespace qen {

using C = CSpectrum;

namespace {

// Below this timeout no update timer is made and channels never expire by age.
constexpr double MinInactiveTimeout = 0.01;
// A rectangle side below this is no area.
constexpr double MinAreaSide = 1e-5;
// The character code of channel 0's title in the channel list.
constexpr int FirstChannelCode = 67;

constexpr double FillOpacity = 0.45;
constexpr double LineOpacity = 0.95;
constexpr double GradientTop = 1.35;
constexpr double GradientBottom = 0.85;
constexpr double FillHeight = 1.0;
constexpr int BrightestShade = 255;

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

CObject* C::create() { return new CSpectrum; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regAttr("color-index", &_attrColorIndex);
  handlers.regAttr("gain-shift", &_attrGainShift);
  handlers.regEvent("audio-channel-list-update", &_onAudioChannelListUpdate);
  handlers.regEvent("audio-channel-names-update", &_onAudioChannelNamesUpdate);
  handlers.regEvent("audio-group-name-update", &_onAudioGroupNameUpdate);
  handlers.regEvent("freeze", &_onFreeze);
  handlers.regEvent("group-change", &_onGroupChange);
  handlers.regEvent("min-max-freq-update", &_onMinMaxFreqUpdate);
  handlers.regEvent("min-max-update", &_onMinMaxUpdate);
  handlers.regEvent("update-timer", &_onUpdateTimer);
}

CErrorCode C::_attrColorIndex(CObject* object, CAttribute& attribute) {
  // Unlike the selector's trampolines, these return the virtual's error unchanged, without adding
  // a location.
  return static_cast<CSpectrum*>(object)->attrColorIndex(attribute);
}
CErrorCode C::_attrGainShift(CObject* object, CAttribute& attribute) {
  return static_cast<CSpectrum*>(object)->attrGainShift(attribute);
}
CErrorCode C::_onAudioChannelListUpdate(CObject* object) {
  return static_cast<CSpectrum*>(object)->onAudioChannelListUpdate();
}
CErrorCode C::_onAudioChannelNamesUpdate(CObject* object) {
  return static_cast<CSpectrum*>(object)->onAudioChannelNamesUpdate();
}
CErrorCode C::_onAudioGroupNameUpdate(CObject* object) {
  return static_cast<CSpectrum*>(object)->onAudioGroupNameUpdate();
}
CErrorCode C::_onFreeze(CObject* object, CEventParams& params) {
  return static_cast<CSpectrum*>(object)->onFreeze(params);
}
CErrorCode C::_onGroupChange(CObject* object) { return static_cast<CSpectrum*>(object)->onGroupChange(); }
CErrorCode C::_onMinMaxUpdate(CObject* object) { return static_cast<CSpectrum*>(object)->onMinMaxUpdate(); }
CErrorCode C::_onMinMaxFreqUpdate(CObject* object) { return static_cast<CSpectrum*>(object)->onMinMaxFreqUpdate(); }
CErrorCode C::_onUpdateTimer(CObject* object) { return static_cast<CSpectrum*>(object)->onUpdateTimer(); }

C::CSpectrum() = default;

C::~CSpectrum() {
  vizName = CString();
  vizExchange.reset();
  groupSelector.reset();
  minMaxFreq.reset();
  minMax.reset();
  colorSwatch.reset();
  groupNameTarget.reset();
  channelNamesTarget.reset();
  channelListTarget.reset();
  for (int i = builders.getItemCount() - 1; i >= 0; --i) builders[i].reset();
}

// --- set-up -----------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Both dirty flags start true, so the first prepareDraw rebuilds the curve.
  isClearPending = false;
  isFilledDisplay = false;
  isFrozen = false;
  isStatic = getBoolAttribute("is-static");
  isStaticFilledDisplay = false;
  isAreaChanged = true;
  isGraphDirty = true;
  // This single builder is the only entry in builders; updateGraph initialises and builds every
  // entry.
  builders.add() = new CSpectrumBuilder;

  colorSwatch.bindRequired(this, CString(), CString(), this, CString("color-swatch"));
  groupSelector.bindRequired(this, CString(), CString(), this, CString("group-selector"));
  // The group selector's "group-change" event reaches onGroupChange.
  groupSelector.listen(CString("group-change"), CString("group-change"));

  vizName = getStringAttribute("viz-name");
  // A static view must have no viz name, and a live view must have one.
  if (isStatic && !vizName.isEmpty())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CSpectrum_init_StaticVizName Visual object name is defined for static spectrum.");
  if (!isStatic && vizName.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CSpectrum_init_NoVizName Visual object name is not defined.");

  // An exportSlot of -1 matches records by the selected group. A slot of 0 or more matches records
  // by slot. Any other negative value makes onData drop every record.
  exportSlot = getIntAttribute("export-slot");
  const int exportGroup = getIntAttribute("export-group");

  if (!isStatic) {
    vizExchange.bindRequired(this, CString("ui.viz-exchange"), CString(), nullptr, CString());
    if (CVizExchange* exchange = vizExchange.get()) exchange->registerVizListener(this, vizName, exportSlot, exportGroup, -1);
    inactiveTimeout = getDoubleAttribute("inactive-timeout");
    // The timer exists only above MinInactiveTimeout, and its "tick" arrives as "update-timer".
    if (inactiveTimeout > MinInactiveTimeout) {
      CEventParams attrs;
      attrs[CString("interval")] = inactiveTimeout;
      if (auto err = createChild(updateTimer, getStringAttribute("interval-timer-tag"), CString("update-timer"), true, &attrs))
        return QEN_ERR(std::move(err), getFullName(), "");
      listenObject(updateTimer->getFullName(), CString("tick"), CString("update-timer"));
    }
  }

  const CString& selectorBase = getStringAttribute("group-selector-base");
  const CString& slopeBridge = getStringAttribute("slope-bridge");
  // The slope and smoothing parameters are made only when their bridge names are given, both
  // against the same group-selector base. Their child names are the ones registerParam recognises.
  if (!slopeBridge.isEmpty()) {
    CEventParams attrs;
    attrs[CString("bridge")].assignOptimal(slopeBridge);
    attrs[CString("group-selector")].assignOptimal(selectorBase);
    CUIParam* made = nullptr;
    if (auto err = createChild(made, getStringAttribute("ui-param-tag"), CString("ui-param-slope"), true, &attrs))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  const CString& smoothingBridge = getStringAttribute("smoothing-bridge");
  if (!smoothingBridge.isEmpty()) {
    CEventParams attrs;
    attrs[CString("bridge")].assignOptimal(smoothingBridge);
    attrs[CString("group-selector")].assignOptimal(selectorBase);
    CUIParam* made = nullptr;
    if (auto err = createChild(made, CString("ui:ui-param"), CString("ui-param-smoothing"), true, &attrs))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // The colour is looked up once here; later changes come through attrColorIndex.
  if (CViewColors* colors = getViewColors()) spectrumColor = colors->findColor(getColorName());

  // The three value lists are bound by relative name, and each list's "values-changed" maps to its
  // own event here.
  channelListTarget.bindRequired(this, CString(".audio-channel-list"), CString(), nullptr, CString());
  channelListTarget.listen(CString("values-changed"), CString("audio-channel-list-update"));
  channelNamesTarget.bindRequired(this, CString(".audio-channel-names"), CString(), nullptr, CString());
  channelNamesTarget.listen(CString("values-changed"), CString("audio-channel-names-update"));
  groupNameTarget.bindRequired(this, CString(".audio-group-name"), CString(), nullptr, CString());
  groupNameTarget.listen(CString("values-changed"), CString("audio-group-name-update"));

  minMax.bindRequired(this, CString(), CString(), nullptr, CString("min-max"));
  minMax.listen(CString("min-max-update"), CString("min-max-update"));
  minMaxFreq.bindRequired(this, CString(), CString(), nullptr, CString("min-max-freq"));
  minMaxFreq.listen(CString("min-max-update"), CString("min-max-freq-update"));

  // These calls load the current lists before any change event arrives. onClear then sizes the
  // channels, and updateGraph builds once.
  if (auto err = onAudioChannelListUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = onAudioChannelNamesUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = onAudioGroupNameUpdate()) return QEN_ERR(std::move(err), getFullName(), "");
  onClear();
  updateGraph();
  return {};
}

void C::performRelease() {
  // Release goes on: the failure can only be written to the log.
  if (auto err = releaseFreezeButton()) {
    err->echoLines();
    err.reset();
  }
  // Only a live view has a viz name, so only a live view was registered with the exchange.
  if (!vizName.isEmpty())
    if (CVizExchange* exchange = vizExchange.get()) exchange->unregisterVizListener(this, vizName);
  CView::performRelease();
}

CErrorCode C::releaseFreezeButton() {
  // Without a recorded freeze button nothing happens. Otherwise the button is found from the root
  // by its full name and made inactive.
  if (freezeButtonName.isEmpty()) return {};
  CObject* root = getRoot();
  CObject* button = root ? root->findObject(freezeButtonName) : nullptr;
  if (!button) return {};
  if (auto err = button->setAttributePlain(CString("is-active"), 0, true))
    return QEN_ERR(std::move(err), button->getFullName(), "");
  return {};
}

// --- channels ---------------------------------------------------------------------------------------------

void C::requestRebuild() {
  // The rebuild is deferred: prepareDraw rebuilds once, however many changes came in before it.
  isGraphDirty = true;
  redrawAll();
}

const CStructArray<CString, 32>* C::channelTitles() {
  CValueList* list = channelListTarget.get();
  // A missing list gives null here and a title count of 0.
  return list ? &list->getValues(false) : nullptr;
}

int C::channelTitleCount() {
  const CStructArray<CString, 32>* titles = channelTitles();
  return titles ? titles->getItemCount() : 0;
}

int C::findChannelByCode(int channel) {
  const CStructArray<CString, 32>* titles = channelTitles();
  if (!titles || channel < 0 || channel >= MaxChannelCount) return -1;
  CString code;
  // The searched title is built by appending FirstChannelCode + channel to an empty string. The
  // first title within the current channel count that equals it gives the index; none gives -1.
  code += FirstChannelCode + channel;
  for (int i = 0; i < titles->getItemCount() && i < getChannelCount(); ++i)
    if ((*titles)[i] == code) return i;
  return -1;
}

void C::setChannelCount(int count) {
  // A negative count means zero and an equal count changes nothing. Growing marks each new channel
  // inactive with time 0; shrinking drops channels from the end.
  if (count < 0) count = 0;
  const int old = getChannelCount();
  if (count == old) return;
  CSpectrumBuilder& builder = getMainBuilder();
  channelDataTimes.setItemCount(count);
  builder.channelActive.setItemCount(count);
  builder.channelSpectra.setItemCount(count);
  for (int i = old; i < count; ++i) {
    builder.channelActive[i] = false;
    channelDataTimes[i] = 0.0;
  }
}

void C::onClear() {
  // A static view is never cleared here. A frozen view only notes the clear, and setIsFrozen runs
  // it on unfreezing.
  if (isStatic) return;
  if (isFrozen) {
    isClearPending = true;
    return;
  }
  // In group mode the count follows the channel list. In slot mode the count is kept, because
  // onData grows it from the records.
  setChannelCount(exportSlot == -1 ? channelTitleCount() : getChannelCount());
  CSpectrumBuilder& builder = getMainBuilder();
  for (int i = 0; i < builder.channelActive.getItemCount(); ++i) builder.channelActive[i] = false;
  requestRebuild();
}

void C::onData(const CString& name, CAudioVizData* data) {
  // Drops records when the view is static or frozen, when the name is another viz's, and when the
  // data is null.
  if (isStatic || isFrozen || name != vizName || !data) return;
  // Only spectrum records are used; other kinds of visualisation data are ignored.
  auto* record = dynamic_cast<CAudioVizDataSpectrum*>(data);
  if (!record) return;
  int index = -1;
  if (exportSlot == -1) {
    CParamGroupSelector* selector = groupSelector.get();
    // In group mode a record counts only for the selected group. Its channel is mapped through the
    // titles, and a channel with no title is dropped.
    if (!selector || record->group != selector->getGroupIndex()) return;
    setChannelCount(channelTitleCount());
    index = findChannelByCode(record->channel);
  } else if (exportSlot >= 0) {
    if (record->slot != exportSlot) return;
    // The record comes from another instance: its channel sizes our arrays only within bounds.
    if (record->channel < 0 || record->channel >= MaxChannelCount) return;
    // Example: channel 3 arriving while there are 2 channels makes the count 4, and channels 2 and
    // 3 start inactive.
    if (record->channel >= getChannelCount()) setChannelCount(record->channel + 1);
    index = record->channel;
  }
  if (index < 0) return;
  // The arrival time is what onUpdateTimer compares with inactiveTimeout.
  channelDataTimes[index] = getTime();
  CSpectrumBuilder& builder = getMainBuilder();
  builder.channelSpectra[index].assign(*record);
  builder.channelActive[index] = true;
  requestRebuild();
}

CErrorCode C::onUpdateTimer() {
  // Expiry is off for static or frozen views, and when the timeout made no timer.
  if (isStatic || isFrozen || inactiveTimeout < MinInactiveTimeout) return {};
  CVizExchange* exchange = vizExchange.get();
  // Without an exchange the view behaves as if visualisation were stopped.
  if (!exchange || !exchange->isVizActive()) return {};
  const double now = getTime();
  CSpectrumBuilder& builder = getMainBuilder();
  bool isAnyCleared = false;
  bool isAnyLeft = false;
  for (int i = 0; i < builder.channelActive.getItemCount(); ++i) {
    if (!builder.channelActive[i]) continue;
    // Example: with a timeout of 0.5 and the last data at 10.0, a tick at 10.6 gives 0.6 > 0.5,
    // and the channel turns inactive.
    if (now - channelDataTimes[i] > inactiveTimeout) {
      builder.channelActive[i] = false;
      isAnyCleared = true;
    } else {
      isAnyLeft = true;
    }
  }
  // If some channels are still live, only the curve is rebuilt. If all have expired, onClear also
  // resizes the channels.
  if (!isAnyCleared) return {};
  if (isAnyLeft)
    requestRebuild();
  else
    onClear();
  return {};
}

CErrorCode C::onGroupChange() {
  // A group change unfreezes the view: the freeze button is set inactive before the clear, so the
  // clear is not postponed.
  if (auto err = releaseFreezeButton()) return QEN_ERR(std::move(err), getFullName(), "");
  isFrozen = false;
  onClear();
  return {};
}

CErrorCode C::onAudioChannelListUpdate() {
  onClear();
  return {};
}

CErrorCode C::onAudioChannelNamesUpdate() {
  if (isStatic) return {};
  // The names are joined with commas and kept for storing spectra.
  if (CValueList* list = channelNamesTarget.get()) channelNames.join(list->getValues(false), ',');
  return {};
}

CErrorCode C::onAudioGroupNameUpdate() {
  if (isStatic) return {};
  CValueList* list = groupNameTarget.get();
  // Only the list's first value is used; an empty list keeps the old name.
  if (list && list->getValues(false).getItemCount() > 0) groupName = list->getValues(false)[0];
  return {};
}

CErrorCode C::onFreeze(CEventParams& params) {
  const CString source = params[CString("source")].getString();
  cptr<CButton*> button;
  // The source must resolve to a CButton, or the event fails. Its full name is kept for
  // releaseFreezeButton.
  if (auto err = findObjectChecked(button, source)) return QEN_ERR(std::move(err), getFullName(), "");
  freezeButtonName = button->getFullName();
  const bool state = params[CString("state")].getBool(false);
  // A state of true unfreezes and false freezes. Unfreezing runs any clear postponed while frozen.
  setIsFrozen(!state);
  return {};
}

CString C::colorNameOf(int index) {
  CColorSwatch* swatch = colorSwatch.get();
  return swatch ? swatch->getColor(index) : CString();
}

CString C::getColorName() { return colorNameOf(getIntAttribute("color-index")); }

CErrorCode C::attrColorIndex(CAttribute& value) {
  const CString name = colorNameOf(value.getInt(0));
  CViewColors* colors = getViewColors();
  // Without view colours the colour becomes null, and prepareDraw and draw then draw nothing.
  spectrumColor = colors ? colors->findColor(name) : nullptr;
  redrawAll();
  return {};
}

CErrorCode C::attrGainShift(CAttribute& value) {
  // The shift goes into the builder and takes effect at the next rebuild.
  getMainBuilder().gainShift = value.getDouble(0);
  requestRebuild();
  return {};
}

void C::setIsFrozen(bool frozen) {
  isFrozen = frozen;
  if (!frozen && isClearPending) {
    isClearPending = false;
    onClear();
  }
}

bool C::isSpectrumSumAvailable() const {
  const CSpectrumBuilder& builder = getMainBuilder();
  bool isAnyActive = false;
  for (int i = 0; i < builder.channelActive.getItemCount(); ++i) isAnyActive = isAnyActive || builder.channelActive[i];
  // A sum is offered only while at least one channel is active and the sum holds a transform size
  // above 0.
  return isAnyActive && builder.sumSpectrum && builder.sumSpectrum->fftSize > 0;
}

CAudioVizDataSpectrum* C::getStaticSpectrumData() {
  // Only a static view with at least one channel exposes channel 0.
  if (!isStatic || getChannelCount() < 1) return nullptr;
  return &getMainBuilder().channelSpectra[0];
}

void C::updateSpectrum() { requestRebuild(); }

// --- interface parameters and stored spectra ----------------------------------------------------------------

void C::registerParam(CUIParam* param) {
  const CString name = param->getName();
  // Parameters are matched by child name; any other name is ignored.
  if (name == "ui-param-filled-display")
    paramFilledDisplay = param;
  else if (name == "ui-param-static-filled-display")
    paramStaticFilledDisplay = param;
  else if (name == "ui-param-slope")
    paramSlope = param;
  else if (name == "ui-param-smoothing")
    paramSmoothing = param;
}

CErrorCode C::updateParamState(CUIParam* param, int, int) {
  if (!param) return {};
  CSpectrumBuilder& builder = getMainBuilder();
  if (param == paramFilledDisplay) {
    // Values above 0.5 mean on. A redraw happens only when the state flips.
    const bool on = param->getRealValue(0, -1) > 0.5;
    if (on != isFilledDisplay) {
      isFilledDisplay = on;
      redrawAll();
    }
  } else if (param == paramStaticFilledDisplay) {
    // The static fill setting matters only to a static view.
    if (!isStatic) return {};
    const bool on = param->getRealValue(0, -1) > 0.5;
    if (on != isStaticFilledDisplay) {
      isStaticFilledDisplay = on;
      redrawAll();
    }
  } else if (param == paramSlope) {
    const double v = param->getRealValue(0, -1);
    // Changes no larger than DBL_EPSILON are ignored. A real change also sets gridMinFreq to -1
    // before the rebuild.
    if (std::fabs(builder.slope - v) > DBL_EPSILON) {
      builder.slope = v;
      builder.gridMinFreq = -1;
      requestRebuild();
    }
  } else if (param == paramSmoothing) {
    // Smoothing is a whole count: 2.5 becomes 3, and equal counts skip the rebuild.
    const int n = roundHalfAway(param->getRealValue(0, -1));
    if (n != builder.smoothing) {
      builder.smoothing = n;
      requestRebuild();
    }
  }
  return {};
}

CErrorCode C::readFromUIParam(CUIParam* param, int element) {
  // The view keeps exactly one channel here. Channel 0 becomes active only when a body was
  // decoded, so an empty buffer or a missing parameter shows no curve.
  setChannelCount(1);
  CSpectrumBuilder& builder = getMainBuilder();
  const CByteBuffer* buffer = param ? param->getRawDataValue(element, 0) : nullptr;
  bool isLoaded = false;
  if (buffer && buffer->getCapacity() > 0) {
    CSpectrumData data;
    if (auto err = data.loadSet(*buffer)) return QEN_ERR(std::move(err), getFullName(), "");
    // A set of another version loads as success with nothing read: nothing to decode.
    if (data.hasLoadedBody()) {
      data.get(builder.channelSpectra[0], groupName, channelNames);
      isLoaded = true;
    }
  }
  builder.channelActive[0] = isLoaded;
  if (isLoaded) channelDataTimes[0] = getTime();
  requestRebuild();
  return {};
}

CErrorCode C::storeToUIParam(CUIParam* param, int element) {
  const CSpectrumBuilder& builder = getMainBuilder();
  // Nothing is stored without a sum or while its transform size is 0.
  if (!param || !builder.sumSpectrum || builder.sumSpectrum->fftSize == 0) return {};
  CSpectrumData data;
  // The builder says whether its last build left levels or magnitudes in the sum.
  data.set(*builder.sumSpectrum, groupName, channelNames, !builder.sumHoldsLevels());
  CByteBuffer bytes;
  if (auto err = data.storeSet(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  param->moveRawDataValue(element, 0, bytes);
  return {};
}

// --- spectrum files and wave-file analysis -------------------------------------------------------------------

namespace {

// The largest transform the pool can give: 2^30 samples.
constexpr int MaxFFTSize = 1 << CDSPRealFFT::MaxOrder;

// A close whose failure cannot change the outcome any more: its lines go to the log.
void closeLogged(CFileBase& file) {
  if (auto err = file.close()) {
    err->echoLines();
    err.reset();
  }
}

// The hop as the error text shows it: an integer when it is one, else as the number it is.
CString hopText(double hop) {
  // The text "nan" is used because NaN is a possible hop here. Otherwise %.17g prints enough
  // digits to rebuild the double: 256 gives "256" and 0.5 gives "0.5".
  if (std::isnan(hop)) return CString("nan");
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", hop);
  return CString(text);
}

// The group and channel texts of a file's channel count.
void channelTexts(int channels, CString& group, CString& names) {
  // Examples: 1 channel gives "Mono" with "L", 2 give "Stereo" with "L,R", and 4 give "Multi" with
  // "L,R,3,4".
  group = CString(channels == 1 ? "Mono" : channels == 2 ? "Stereo" : "Multi");
  names = CString(channels == 1 ? "L" : "L,R");
  for (int c = 3; c <= channels; ++c) {
    names.append(",");
    names.append(CString::itos<int>(c));
  }
}

}  // namespace

void fillArray(double* p, int count, double value, int step) {
  // The index is a long long so that i * step does not overflow int for large counts and steps.
  for (long long i = 0; i < count; ++i) p[i * step] = value;
}

// The layout this reads: perm[0] is bin 0, perm[1] is bin n-1, and the pairs perm[2k], perm[2k+1]
// are bin k's real and imaginary parts. Each value keeps the larger of itself and that bin's
// magnitude; for n below 2, nothing happens.
void DSP_specmax(const double* perm, double* values, int n) {
  if (n < 2) return;
  values[0] = std::max(values[0], std::fabs(perm[0]));
  values[n - 1] = std::max(values[n - 1], std::fabs(perm[1]));
  for (int k = 1; k < n - 1; ++k) values[k] = std::max(values[k], std::sqrt(perm[2 * k] * perm[2 * k] + perm[2 * k + 1] * perm[2 * k + 1]));
}

// Same layout as DSP_specmax, but each magnitude is added to its value.
void DSP_specadd(const double* perm, double* values, int n) {
  if (n < 2) return;
  values[0] += std::fabs(perm[0]);
  values[n - 1] += std::fabs(perm[1]);
  for (int k = 1; k < n - 1; ++k) values[k] += std::sqrt(perm[2 * k] * perm[2 * k] + perm[2 * k + 1] * perm[2 * k + 1]);
}

CErrorCode C::readFromFile(const CString& path, CUIParam* param, int element) {
  CFileReader reader;
  if (auto err = reader.open(path, false)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer bytes;
  CErrorCode err = reader.readCompressedData(bytes, CompressedDataTag::Spectrum);
  // The file is closed before the read error is checked, and a close failure is only logged, so it
  // never replaces the read result.
  closeLogged(reader);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  if (param) param->moveRawDataValue(element, 0, bytes);
  return {};
}

CErrorCode C::storeToFile(const CString& path) {
  const CSpectrumBuilder& builder = getMainBuilder();
  // Only channel 0 is written, so the builder needs at least one channel.
  if (builder.channelSpectra.getItemCount() < 1)
    return QEN_ERR({}, getFullName(), "@qenstr_CSpectrum_storeToFile_NoChannel The spectrum has no channel to store in '%1'.",
                   path);
  CSpectrumData data;
  if (!data.set(builder.channelSpectra[0], groupName, channelNames, true))
    return QEN_ERR({}, getFullName(), "@qenstr_CSpectrum_storeToFile_NoMemory Not enough memory to store the spectrum.");
  CByteBuffer bytes;
  if (auto err = data.storeSet(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  // The block goes into a new file beside the target, which replaces the target only once it
  // is complete and closed: a failed save leaves an older spectrum file as it was.
  if (auto err = CReplaceFileWriter::writeCompressedFile(path, bytes, CompressedDataTag::Spectrum))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::readFromWaveFile(CWaveFile& file, CProgressBar* progressBar, int mode, int fftSize, double overlap, double,
                               CUIParam* param, int element, CRefCountVariable<bool> cancelFlag) {
  // std::round takes halves away from zero.
  const double hopValue = std::round((1.0 - overlap) * double(fftSize));
  // x & (x - 1) is 0 only for powers of two. Example: 1024 with overlap 0.75 gives a hop of 256,
  // while overlap 1 gives 0, and a NaN overlap gives NaN; both fail the test below.
  const bool isPowerOfTwo = fftSize >= 2 && fftSize <= MaxFFTSize && (fftSize & (fftSize - 1)) == 0;
  if (!isPowerOfTwo || !(hopValue >= 1.0) || hopValue > double(INT_MAX))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CSpectrum_readFromWaveFile_BadFrames Unable to analyse with FFT length %1 and hop %2: the "
                   "length must be a power of two from 2 to 1073741824 and the hop at least 1.",
                   CString::itos<int>(fftSize), hopText(hopValue));
  if (!(file.sampleRate > 0.0) || file.channelCount < 1)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CSpectrum_readFromWaveFile_NoFormat Unable to analyse a wave file of %1 Hz with %2 channels.",
                   hopText(file.sampleRate), CString::itos<int>(file.channelCount));

  // Mode 0 is stored as 2 and mode 3 as 1; other modes stay as given. A stored mode of 1 sets the
  // analysis flag.
  const int storedMode = mode == 0 ? 2 : mode == 3 ? 1 : mode;
  CSpectrumWaveAnalysis analysis(file.channelCount, fftSize, int(hopValue), storedMode == 1);
  if (!analysis.setUp())
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CSpectrum_readFromWaveFile_NoMemory Not enough memory to analyse %1 channels with FFT length %2.",
                   CString::itos<int>(file.channelCount), CString::itos<int>(fftSize));

  // The window's own released flag: once set, the window is gone and must not be touched.
  CPtrKeeper<CProgressBar::CReleasedFlag*> windowGone(progressBar ? progressBar->shareReleasedFlag() : nullptr);
  // Progress is reported about every 1% of the samples. Below 100 samples the step is 0 and every
  // block reports.
  const long long progressStep = file.sampleCount / 100;
  long long fed = 0;
  long long lastReport = 0;
  bool isEnd = false;
  for (;;) {
    int count = 0;
    if (auto err = file.readData(analysis.blocks, count)) return QEN_ERR(std::move(err), getFullName(), "");
    // A negative count is taken as the end of the data. A full block of zeros is fed so that the
    // last frame completes.
    if (count < 0) {
      // Past the end, zeros complete the last frame.
      isEnd = true;
      for (int c = 0; c < file.channelCount; ++c) fillArray(analysis.blocks[c].getData(), CWaveFile::BlockFrames, 0.0, 1);
      count = CWaveFile::BlockFrames;
    }
    fed += count;
    // The loop ends when feed returns true, or at the end once at least one frame was analysed.
    // Before that, zero blocks keep coming.
    if (analysis.feed(count, isEnd)) break;
    if (isEnd && analysis.analysed > 0) break;
    // Cancellation and the progress bar are checked only at progress steps, not after every block.
    if (fed < lastReport + progressStep) continue;

    // The flag is read under its lock. A cancel, a closed window or a cancelled bar returns
    // success with nothing stored, so the parameter stays unchanged.
    std::lock_guard<const CRefCountVariable<bool>> lock(cancelFlag);
    if (cancelFlag.value() || (windowGone && windowGone->get()) || (progressBar && progressBar->getIsCancelled()))
      return {};
    lastReport = fed;
    if (progressBar) {
      // fed includes zero padding past the end, so the fraction is capped at 1.
      const double fraction = fed >= file.sampleCount ? 1.0 : double(fed) / double(file.sampleCount);
      if (auto err = progressBar->setCurrentProgress(fraction)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }

  analysis.finish();
  CAudioVizDataSpectrum& result = analysis.result;
  result.sampleRate = file.sampleRate;
  result.fftSize = fftSize;
  result.spectrumMode = storedMode;
  // The duration is in seconds: samples divided by the sample rate.
  result.duration = double(file.sampleCount) / file.sampleRate;
  CString group;
  CString names;
  channelTexts(file.channelCount, group, names);
  CSpectrumData data;
  if (!data.set(result, group, names, true))
    return QEN_ERR({}, getFullName(), "@qenstr_CSpectrum_readFromWaveFile_NoMemoryStore Not enough memory to store the spectrum.");
  CByteBuffer bytes;
  if (auto err = data.storeSet(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (param) param->moveRawDataValue(element, 0, bytes);
  return {};
}

// --- layout and drawing -------------------------------------------------------------------------------------

CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  // Only the flag is set here; prepareDraw turns it into a rebuild.
  isAreaChanged = true;
  return {};
}

bool C::hasArea() const {
  const CRectangle& total = getLastTotalArea();
  // Both sides must be at least MinAreaSide.
  return total.width >= MinAreaSide && total.height >= MinAreaSide;
}

void C::updateArea() {
  if (hasArea()) requestRebuild();
}

void C::updateGraph() {
  for (int i = 0; i < builders.getItemCount(); ++i) {
    // Each builder is set up from the current areas and ranges before building, and buildCount
    // counts the builds.
    initSpecBuilder(*builders[i]);
    builders[i]->buildSpectrum(true, true);
    ++buildCount;
  }
}

void C::initSpecBuilder(CSpectrumBuilder& builder) {
  const CRectangle& total = getLastTotalArea();
  const CRectangle& clip = getLastClipArea();
  CMinMax* freq = minMaxFreq.get();
  // A view narrower than 1, or one without a frequency range, gets an empty curve.
  if (total.width < 1 || !freq) {
    // Without a frequency range there is nothing to build: an empty curve.
    builder.minFreq = 0;
    builder.maxFreq = 0;
    builder.pointCount = 0;
  } else {
    // p0 and p1 are the fractions of the total width that the clip covers. Example: total x 0 and
    // width 200 with clip x 50 and width 100 give 0.25 and 0.75.
    const double p0 = (clip.x - total.x) / total.width;
    const double p1 = p0 + clip.width / total.width;
    auto valueAt = [freq](double p) {
      p = std::fmin(1.0, std::fmax(0.0, p));
      const double power = freq->getScalePower();
      // The scale power is undone: with power 2, p 0.25 gives q 0.5.
      const double q = std::fabs(power - 1.0) > DBL_EPSILON ? std::pow(p, 1.0 / power) : p;
      const double lo = freq->getMin();
      const double hi = freq->getMax();
      // On a log scale, lo 20, hi 20000 and q 0.5 give 20·√1000, about 632. A bound that is not
      // positive falls back to lo.
      if (!freq->getIsLog()) return lo + (hi - lo) * q;
      if (lo > 0 && hi > 0) return std::exp(std::log(lo) + q * std::log(hi / lo));
      return lo;
    };
    builder.minFreq = valueAt(p0);
    builder.maxFreq = valueAt(p1);
    // The curve has one point per clip pixel, rounded.
    builder.pointCount = roundHalfAway(clip.width);
  }
  CMinMax* levels = minMax.get();
  builder.minLevel = levels ? levels->getMin() : 0.0;
  builder.maxLevel = levels ? levels->getMax() : 0.0;
  builder.originX = clip.x;
  builder.topY = total.y;
  // bottomY is the last pixel row of the total area.
  builder.bottomY = total.y + total.height - 1;
}

bool C::prepareDraw() {
  // The area is handled first, so the dirty flag its rebuild sets is consumed in the same call.
  if (isAreaChanged) {
    isAreaChanged = false;
    if (hasArea()) requestRebuild();
  }
  if (isGraphDirty) {
    isGraphDirty = false;
    updateGraph();
  }
  // Without a colour there is nothing to draw the curve in.
  return spectrumColor && getMainBuilder().getPointCount() > 0;
}

void C::draw(CSector& sector) const {
  const CSpectrumBuilder& builder = getMainBuilder();
  const int count = builder.getPointCount();
  if (!spectrumColor || count < 1) return;
  const CPoint* points = builder.points.getData();
  // A static view uses its own fill setting.
  const bool isFilled = isStatic ? isStaticFilledDisplay : isFilledDisplay;
  // The fill is drawn first, so the line lies over it.
  if (isFilled)
    drawPolyLineFast(sector, points, count, FillOpacity, spectrumColor, BrightestShade, true, true, GradientTop,
                     GradientBottom, false, FillHeight);
  drawPolyLineFast(sector, points, count, LineOpacity, spectrumColor, BrightestShade, true, false, GradientTop,
                   GradientBottom, false, FillHeight);
}

CErrorCode C::onMinMaxUpdate() {
  // A new level or frequency range changes the builder's inputs, so the curve is rebuilt at the
  // next draw.
  requestRebuild();
  return {};
}

CErrorCode C::onMinMaxFreqUpdate() {
  requestRebuild();
  return {};
}

}  // namespace qen
