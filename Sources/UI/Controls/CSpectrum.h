#pragma once
// A view that draws one spectrum curve of an audio channel group: a one-pixel line, optionally
// over a filled area with a vertical gradient, on a frequency range and a level range taken
// from two value ranges. A live view listens to a visualisation stream through the exchange and
// keeps one record per channel, which expire when their data stops; a static view shows a
// spectrum loaded from an interface parameter. The curve is rebuilt by the main builder at
// most once per frame, in prepareDraw. The view also moves whole spectra between spectrum
// files, wave-file analyses and interface parameters, and freezes on request.
#include "Core/CArray.h"
#include "Core/CInitArray.h"
#include "Core/CPtrKeeper.h"
#include "Core/CRefCountVariable.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"
#include "UI/CVizListener.h"
#include "UI/Controls/CSpectrumBuilder.h"

namespace qen {

class CColor;
class CColorSwatch;
class CProgressBar;
class CWaveFile;
class CMinMax;
class CParamGroupSelector;
class CUIParam;
class CValueList;
class CVizExchange;

/// See the file comment. Everything runs on the interface thread except draw, which render
/// workers may run for several sectors at once while that thread waits; draw only reads the
/// built curve. The class has no creator row in this system; containers make it from a
/// run-time template.
class CSpectrum : public CView, public CUIParamUpdateHandler, public CVizListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Records of another instance whose channel index reaches this bound are dropped: no channel
  /// group has this many channels, and one stray record must not size the arrays.
  static constexpr int MaxChannelCount = 256;

  /// A new view; the creator a test or a container's tag registers.
  static CObject* create();
  /// CView's handlers, then "color-index", "gain-shift" and the view's events.
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrColorIndex(CObject* object, CAttribute& attribute);
  static CErrorCode _attrGainShift(CObject* object, CAttribute& attribute);
  static CErrorCode _onAudioChannelListUpdate(CObject* object);
  static CErrorCode _onAudioChannelNamesUpdate(CObject* object);
  static CErrorCode _onAudioGroupNameUpdate(CObject* object);
  static CErrorCode _onFreeze(CObject* object, CEventParams& params);
  static CErrorCode _onGroupChange(CObject* object);
  static CErrorCode _onMinMaxUpdate(CObject* object);
  static CErrorCode _onMinMaxFreqUpdate(CObject* object);
  static CErrorCode _onUpdateTimer(CObject* object);

  CSpectrum();
  ~CSpectrum() override;

  /// After CView's: the main builder, the swatch and group-selector references, the exchange
  /// registration and update timer of a live view, and the slope and smoothing parameters.
  /// Fails when a live view has no "viz-name" or a static one has one.
  CErrorCode init() override;
  /// After CView's: the colour, the three value lists and the two ranges, then a clear and a
  /// first curve.
  CErrorCode initChilds() override;
  /// Releases the freeze button (errors logged) and the exchange registration, then CView's.
  void performRelease() override;

  /// CView's layout; marks the area changed.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Rebuilds the curve when the area or the data changed; false when there is nothing to draw.
  bool prepareDraw() override;
  /// The fill (when on) and the line of the last built curve; reads only.
  void draw(CSector& sector) const override;

  // ---- CUIParamUpdateHandler ----
  /// Keeps the four display parameters by their names.
  void registerParam(CUIParam* param) override;
  /// Applies a change of the fill switches, the slope or the smoothing; never fails.
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;

  // ---- CVizListener ----
  /// Drops the data of every channel (remembered while frozen; nothing for a static view).
  void onClear() override;
  /// Takes a spectrum record of the shown stream as the current data of one channel.
  void onData(const CString& vizName, CAudioVizData* record) override;

  // ---- handlers ----
  /// "color-index": the colour of the swatch entry; redraws.
  virtual CErrorCode attrColorIndex(CAttribute& value);
  /// "gain-shift": the main builder's gain shift in dB; rebuilds.
  virtual CErrorCode attrGainShift(CAttribute& value);
  /// The channel list changed: a clear (the channel count follows the list).
  virtual CErrorCode onAudioChannelListUpdate();
  /// The channel names changed: joined with "," into channelNames (live views).
  virtual CErrorCode onAudioChannelNamesUpdate();
  /// The group name changed: its first title (live views).
  virtual CErrorCode onAudioGroupNameUpdate();
  /// "freeze": keeps the button named by "source" (which must be a button) as the freeze
  /// button; "state" false freezes, true ends the freeze and runs a clear that came meanwhile.
  /// A source that names no button fails and changes nothing.
  virtual CErrorCode onFreeze(CEventParams& params);
  /// The shown group changed: releases the freeze button, ends the freeze and clears.
  virtual CErrorCode onGroupChange();
  /// A range changed: rebuilds.
  virtual CErrorCode onMinMaxUpdate();
  virtual CErrorCode onMinMaxFreqUpdate();
  /// The update timer's tick: expires channels whose data is older than the timeout.
  virtual CErrorCode onUpdateTimer();

  // ---- channels and queries ----
  /// Makes the view have count channels; survivors keep their data, new ones are inactive.
  void setChannelCount(int count);
  /// Sets the freeze state; ending a freeze runs a clear that came meanwhile.
  void setIsFrozen(bool frozen);
  /// Names (by full name, looked up at each use) the button that froze the display; empty: none.
  void setFreezeButtonName(const CString& fullName) { freezeButtonName = fullName; }
  /// The full name of the button that froze the display; empty: none.
  const CString& getFreezeButtonName() const noexcept { return freezeButtonName; }
  /// True when a channel is active and the last build made a sum with a transform length.
  bool isSpectrumSumAvailable() const;
  /// The record of channel 0 of a static view; null otherwise.
  CAudioVizDataSpectrum* getStaticSpectrumData();
  /// Asks for a rebuild.
  void updateSpectrum();
  /// The swatch's colour name for "color-index"; empty without a swatch or entry.
  CString getColorName();

  // ---- stored spectra ----
  /// Shows the spectrum stored in the parameter's raw data at element as channel 0; an empty,
  /// missing or other-version store leaves channel 0 inactive. A stream error is returned.
  CErrorCode readFromUIParam(CUIParam* param, int element);
  /// Stores the current sum into the parameter's raw data at element; nothing without a sum.
  CErrorCode storeToUIParam(CUIParam* param, int element);

  // ---- spectrum files and wave-file analysis ----
  /// Loads the 'aspc' block of a spectrum file, undecoded, into value 0 of the parameter's
  /// element. A failed open or block read (a wrong tag included) is returned; the parameter
  /// then keeps its value.
  CErrorCode readFromFile(const CString& path, CUIParam* param, int element);
  /// Writes channel 0 of the main builder as a spectrum file: one compressed 'aspc' block in a
  /// new file beside path that replaces path only once it is complete. Fails without a channel
  /// (no file is made); a failure leaves an older file as it was.
  CErrorCode storeToFile(const CString& path);
  /// Analyses the loaded file from its current frame to its end into an average (mode 0 or 2)
  /// or maximum-hold (mode 1 or 3) magnitude spectrum of fftSize / 2 + 1 bins, frames every
  /// (1 - overlap)·fftSize frames, and stores it into value 0 of the parameter's element.
  /// Refuses before reading an fftSize that is no power of two from 2 to 2^30, a hop below 1,
  /// and a file without sample rate or channels. Reports progress every 1% of the frames on
  /// the progress window (which may be null) and stops with success, storing nothing, when
  /// cancelFlag, the window's Cancel or the window's release says so. The fifth argument has
  /// no effect. Runs on the calling (interface) thread; cancelFlag may be set from any thread.
  CErrorCode readFromWaveFile(CWaveFile& file, CProgressBar* progressBar, int mode, int fftSize, double overlap, double,
                              CUIParam* param, int element, CRefCountVariable<bool> cancelFlag);

  // ---- layout ----
  /// Asks for a rebuild when the view has an area.
  void updateArea();
  /// Rebuilds every builder at once.
  void updateGraph();
  /// Hands the view's geometry and ranges to a builder.
  void initSpecBuilder(CSpectrumBuilder& builder);

  // ---- state ----
  CSpectrumBuilder& getMainBuilder() noexcept { return *builders[0]; }
  const CSpectrumBuilder& getMainBuilder() const noexcept { return *builders[0]; }
  int getChannelCount() const noexcept { return channelDataTimes.getItemCount(); }
  double getChannelDataTime(int channel) const noexcept { return channelDataTimes[channel]; }
  const CColor* getSpectrumColor() const noexcept { return spectrumColor; }
  const CString& getChannelNames() const noexcept { return channelNames; }
  const CString& getGroupName() const noexcept { return groupName; }
  const CString& getVizName() const noexcept { return vizName; }
  int getExportSlot() const noexcept { return exportSlot; }
  double getInactiveTimeout() const noexcept { return inactiveTimeout; }
  CObject* getUpdateTimer() const noexcept { return updateTimer; }
  bool getIsStatic() const noexcept { return isStatic; }
  bool getIsFrozen() const noexcept { return isFrozen; }
  bool getIsClearPending() const noexcept { return isClearPending; }
  bool getIsFilledDisplay() const noexcept { return isFilledDisplay; }
  bool getIsStaticFilledDisplay() const noexcept { return isStaticFilledDisplay; }
  bool getIsGraphDirty() const noexcept { return isGraphDirty; }
  /// Curve builds so far (prepareDraw and updateGraph).
  int getBuildCount() const noexcept { return buildCount; }

 protected:
  /// The fill switches, which the display parameters set (derived views may set them too).
  bool isFilledDisplay = false;
  bool isStaticFilledDisplay = false;

 private:
  // Whether the layout gave the view a non-empty rectangle.
  bool hasArea() const;
  // Marks the curve for rebuilding and the whole view for redrawing.
  void requestRebuild();
  // The titles of ".audio-channel-list"; null without the list.
  const CStructArray<CString, 32>* channelTitles();
  // The number of channel titles, 0 without the list.
  int channelTitleCount();
  // The index of the channel whose code matches a record's channel, or -1.
  int findChannelByCode(int channel);
  // Sets the freeze button's "is-active" to 0 when it is named and found.
  CErrorCode releaseFreezeButton();
  // The colour name of an index in the swatch; empty without a swatch.
  CString colorNameOf(int index);

  CTarget<CValueList*> channelListTarget;
  CTarget<CValueList*> channelNamesTarget;
  CTarget<CValueList*> groupNameTarget;
  CString channelNames;
  CTarget<CColorSwatch*> colorSwatch;
  double inactiveTimeout = 0;
  int exportSlot = 0;
  CString freezeButtonName;
  const CColor* spectrumColor = nullptr;
  CString groupName;
  bool isClearPending = false;
  bool isFrozen = false;
  bool isStatic = false;
  CArray<double, 32> channelDataTimes;
  CTarget<CMinMax*> minMax;
  CTarget<CMinMax*> minMaxFreq;
  bool isAreaChanged = false;
  bool isGraphDirty = false;
  CTarget<CParamGroupSelector*> groupSelector;
  CInitArray<CPtrKeeper<CSpectrumBuilder*>, 32> builders;
  CUIParam* paramFilledDisplay = nullptr;
  CUIParam* paramStaticFilledDisplay = nullptr;
  CUIParam* paramSlope = nullptr;
  CUIParam* paramSmoothing = nullptr;
  cptr<CObject*> updateTimer;
  CTarget<CVizExchange*> vizExchange;
  CString vizName;
  int buildCount = 0;
};

/// Writes value into count places p[0], p[step], p[2·step], ...; nothing when count < 1.
void fillArray(double* p, int count, double value, int step);
/// Folds one transformed frame in packed order (bin 0, bin N/2, then bins 1 .. N/2 - 1 as
/// real and imaginary pairs) into n = N/2 + 1 magnitudes, keeping the larger of each old value
/// and the frame's magnitude.
void DSP_specmax(const double* perm, double* values, int n);
/// As DSP_specmax, adding the frame's magnitudes to the values.
void DSP_specadd(const double* perm, double* values, int n);

}  // namespace qen
