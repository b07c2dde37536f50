#pragma once
// Spectrum views under the parameter-binding fixture: the shared window data, the palette, the
// ranges "ui.freq" and "ui.levels", the float bridge "ui.value", and the raw-data parameter
// "stored-raw" (on the bridge "ui.store") that stored spectra go into.
#include "ParamBindingTestSupport.h"
#include "UI/CMinMax.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CSpectrum.h"

namespace qen::test {

class SpectrumParamFixture : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("test:spectrum", &CSpectrum::create, &CSpectrum::registerHandlers);
    addCreator("test:min-max", &CMinMax::create, &CMinMax::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "core:object", "palette");
    freq = make<CMinMax>(ui, "test:min-max", "freq");
    levels = make<CMinMax>(ui, "test:min-max", "levels");
    bridge("value", "plugin.multi");
    bridge("store", "plugin.raw");
    store = param(host("holder"), "stored-raw", {{"bridge", "^^store"}});
  }
  /// A spectrum view "ui.<name>", 256 x 128, live on export slot 0 or static.
  CSpectrum* view(const char* name, bool isStatic) {
    CEventParams attrs = paramsOf({{"is-root-view", "true"},
                                   {"width", "256"},
                                   {"height", "128"},
                                   {"is-static", isStatic ? "true" : "false"},
                                   {"viz-name", isStatic ? "" : "spec-viz"},
                                   {"export-slot", "0"},
                                   {"min-max", "ui.levels"},
                                   {"min-max-freq", "ui.freq"}});
    CSpectrum* made = nullptr;
    CErrorCode err = ui->createChild(made, "test:spectrum", name, false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    if (made) ok(made->handleViewAreaUpdate(CRectangle(0, 0, 256, 128), CRectangle(0, 0, 256, 128)));
    return made;
  }

  /// Expects success.
  static void ok(CErrorCode err) { EXPECT_FALSE(err) << lines(err); }

  CMinMax* freq = nullptr;
  CMinMax* levels = nullptr;
  CUIParam* store = nullptr;
};

}  // namespace qen::test
