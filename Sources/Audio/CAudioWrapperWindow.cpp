// The plug-in wrapper's editor size (optionally kept in a parameter that follows the user's
// resizing), and the project's version and four-character plug-in code.
#include <cmath>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioWrapper.h"
#include "Core/Application.h"
#include "Core/CObject.h"
#include "Core/CStructArray.h"

namespace qen {

namespace {

// x rounded to the nearest integer, halves away from zero.
int roundToInt(double x) noexcept { return int(std::lround(x)); }

}  // namespace

// A setting that is not finite, or is zero or less, counts as 1.0.
double CAudioWrapper::interfaceScale() noexcept {
  // Sizes are divided by the scale: a setting that is no positive number counts as 1.0.
  return std::isfinite(LocalSettings) && LocalSettings > 0.0 ? LocalSettings : 1.0;
}

void CAudioWrapper::initWindowSize() {
  const double scale = interfaceScale();
  // Project sizes are unscaled, and the scale multiplies them. For example, 800 at a scale of 1.5
  // gives 1200.
  windowWidth = roundToInt(project->getIntAttribute("window-width") * scale);
  windowHeight = roundToInt(project->getIntAttribute("window-height") * scale);
  useWindowResizing = project->getBoolAttribute("use-window-resizing");
  if (!useWindowResizing) return;
  // The size parameter is used only with resizing enabled. Its stored size is applied before the
  // listener starts following changes.
  mainWindowSizeParam = collector->getParam("plugin.modMain.main-window-size");
  updateWindowSize();
  winSizeListener = new CWinSizeParamListener(this);
  if (winSizeListener) winSizeListener->setUpdateNotifier(collector, mainWindowSizeParam);
}

// Returns false without a project, or when either minimum is below 1. Otherwise the minimums are
// scaled the same way as the window size.
bool CAudioWrapper::getMinWindowSize(int& width, int& height) const {
  if (!project) return false;
  const int minWidth = project->getIntAttribute("min-window-width");
  const int minHeight = project->getIntAttribute("min-window-height");
  if (minWidth < 1 || minHeight < 1) return false;
  const double scale = interfaceScale();
  width = roundToInt(minWidth * scale);
  height = roundToInt(minHeight * scale);
  return true;
}

void CAudioWrapper::setWindowSizeParam(int width, int height) {
  if (!useWindowResizing || !mainWindowSizeParam) return;
  CAudioParamSync sync(mainWindowSizeParam, nullptr);
  const CAudioParamInfo* info = mainWindowSizeParam->getInfo();
  // Two elements of one value each: any other layout would read past the two values.
  if (!info || info->storageInfo.dtype != CAudioParamStorageInfo::Float || info->storageInfo.esize != 1) return;
  const double scale = interfaceScale();
  // Dividing by the scale undoes updateWindowSize: 1200 at a scale of 1.5 is stored as 800.
  const double values[2] = {double(roundToInt(width / scale)), double(roundToInt(height / scale))};
  CAudioParamChangeData change;
  change.group = 0;
  change.first = 0;
  change.count = 2;
  change.isTruncating = true;
  change.source = this;
  change.storageInfo = info->storageInfo;
  change.values = values;
  change.data = &sync.getStorage().getData();
  // The default dist sends this change to no undo record and no event list.
  mainWindowSizeParam->setElements(change, &sync, CAudioParamDist());
}

bool CAudioWrapper::updateWindowSize() {
  if (!useWindowResizing || !mainWindowSizeParam) return false;
  int width, height;
  {
    CAudioParamSync sync(mainWindowSizeParam, nullptr);
    if (!mainWindowSizeParam->getInfo()) return false;
    const CAudioParamStorage& values = sync.getStorage();
    const double scale = interfaceScale();
    // A missing element falls back to 400 by 300 before scaling.
    width = roundToInt(values.getElementValue(0, 0, 400.0) * scale);
    height = roundToInt(values.getElementValue(0, 1, 300.0) * scale);
  }
  // An unchanged size returns true at once. A new size is stored, and it is passed to the host
  // only after initialisation.
  if (width == windowWidth && height == windowHeight) return true;
  windowWidth = width;
  windowHeight = height;
  return initialised ? setHostWindowSize(width, height) : true;
}

// Resizing the host window is not supported here, so the call always reports failure.
bool CAudioWrapper::setHostWindowSize(int, int) { return false; }

// Each update of the size parameter re-reads it and resizes the editor when the size differs.
void CAudioWrapper::CWinSizeParamListener::onUpdate(const CUpdateData*) { owner->updateWindowSize(); }

CErrorCode CAudioWrapper::acquirePluginCode() {
  const CString& text = project->getStringAttribute("plugin-code");
  if (text.getLength() != 4)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.", text);
  std::uint32_t code = 0;
  // Packs the four characters with the first one in the highest byte: text[0]·2²⁴ + text[1]·2¹⁶ +
  // text[2]·2⁸ + text[3].
  for (int i = 0; i < 4; ++i) code = code * 256u + std::uint32_t(text[i]);
  pluginCode = code;
  return {};
}

CErrorCode CAudioWrapper::parseVersion() {
  const CString& text = project->getStringAttribute("app-version");
  CStructArray<CString, 32> parts;
  text.split(parts, '.', true);
  const int count = parts.getItemCount();
  // Only two or three parts are accepted. A missing revision becomes 0, so "1.4" gives 1, 4, 0. A
  // part that getInt cannot read takes the -1 fallback and is rejected.
  if (count == 2 || count == 3) {
    versionMajor = parts[0].getInt(-1);
    versionMinor = parts[1].getInt(-1);
    versionRevision = count == 3 ? parts[2].getInt(-1) : 0;
    if (versionMajor >= 0 && versionMinor >= 0 && versionRevision >= 0) return {};
  }
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CAudioWrapper_parseVersion_InvalidVersion The version '%1' is not of the form "
                 "major.minor or major.minor.revision.",
                 text);
}

}  // namespace qen
