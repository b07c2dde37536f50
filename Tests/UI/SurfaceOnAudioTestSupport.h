#pragma once
// The interface-parameter fixture with what a control surface that is a root view of its own
// needs beside it: the surface and layer creators, the shared window data, a palette object and
// the colour swatch "cs-swatch", all under the fixture's "ui".
#include "ParamBindingTestSupport.h"
#include "UI/CColorSwatch.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"

namespace qen::test {

/// See the file comment. Derived fixtures define their parameters and build the surface.
class SurfaceOnAudioFixture : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:control-surface", &CControlSurface::create, &CControlSurfaceEvents::registerHandlers);
    addCreator("ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers);
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
  }
  /// The shared window data, the palette object and the swatch; after the parameters.
  void makeNeighbours() {
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "core:object", "palette");
    make(ui, "ui:color-swatch", "cs-swatch");
  }
  /// A surface "cs" under "ui", a root view of its own with the swatch and the attributes.
  CControlSurface* makeSurface(Attrs attrs) {
    attrs.push_back({"is-root-view", "true"});
    attrs.push_back({"color-swatch", "^cs-swatch"});
    CEventParams params = paramsOf(attrs);
    CControlSurface* made = nullptr;
    CErrorCode err = ui->createChild(made, "ui:control-surface", "cs", false, &params);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// A layer of the surface with the attributes.
  CControlSurfaceLayer* makeLayer(CControlSurface* surface, const char* name, const Attrs& attrs) {
    CEventParams params = paramsOf(attrs);
    CControlSurfaceLayer* made = nullptr;
    CErrorCode err = surface->createChild(made, "ui:control-surface-layer", name, false, &params);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  /// After the layers' parameters: the surface reads layer 0's points, gets a plot area of
  /// 100 × 100 pixels and the messages so far are forgotten.
  void settleSurface(CControlSurface* surface) {
    settle();
    surface->updateLayerPointsFromParams(0);
    surface->plotArea = CRectangle(0, 0, 100, 100);
    sent();
  }
};

}  // namespace qen::test
