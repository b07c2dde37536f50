#include "Core/Application.h"

#include <algorithm>
#include <cmath>

#include "Core/CAppData.h"
#include "Core/CFPUState.h"
#include "Core/CSystem.h"

namespace qen {

double LocalSettings = 1.0;

double readInterfaceScale(CAppData& store) {
  bool isNumber = false;
  const double scale = store.getString("ui-scale", "1.0").getDouble(1.0, &isNumber);
  // A stored setting is outside input, and window sizes are divided by the scale.
  if (!isNumber || !std::isfinite(scale) || scale <= 0.0) return 1.0;
  // Nobody but a stranger's file stores another scale: a larger one would make windows of any
  // size, up to sizes no integer holds.
  return std::clamp(scale, MinInterfaceScale, MaxInterfaceScale);
}

double usableContentScale(double factor) noexcept {
  if (!std::isfinite(factor) || factor <= 0.0) return 0.0;
  return std::clamp(factor, MinContentScale, MaxContentScale);
}

CErrorCode AppInit(const CAppStartup& startup) {
  CFPUState guard;
  LocalSettings = readInterfaceScale(AppDataLocal);

  const CString title = CSystem::AppVendor + " " + CSystem::AppName + " " + CSystem::AppFormat + " ";
  if (auto err = startup.initFileDialogs(title)) return QEN_ERR(std::move(err), getFullName(), "");

  Application = new CApplication;
  if (!Application)
    return QEN_ERR({}, getFullName(), "@qenstr_AppInit_OutOfMemory Out of memory for the application.");
  if (auto err = Application->init(startup.creators, startup.resources, startup.interfaceParts)) {
    Application->release();
    Application = nullptr;
    return err;
  }
  return {};
}

void AppDeinit() {
  CFPUState guard;
  if (!Application) return;
  Application->release();
  Application = nullptr;
}

CErrorCode openConsole() { return {}; }

void closeConsole() {}

}  // namespace qen
