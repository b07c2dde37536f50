#pragma once
// A control surface with three points drawn by hand, for the tests of the right button, the
// wheel, the extra buttons and the drag modes; and the event parameters of mouse events.
#include <string>

#include "ControlSurfaceTestSupport.h"
#include "UI/CGlobalSettings.h"

namespace qen::test {

class SurfaceGestures : public ControlSurfaceFixture {
 protected:
  /// A surface (the attributes more) whose editable layer 0 "band" has three points at x 0.15,
  /// 0.5 and 0.85 (y 0.5, bandwidth and dyn 0.5), drawn at x 30, 100 and 170 (y 50), with the
  /// selection parameter "sel" (0..32, value 0). The wheel factor is 0.2.
  CControlSurface* withPoints(Attributes more = {}, std::vector<markup::Node> children = {},
                              std::vector<markup::Node> top = {}) {
    build({surfaceNode("cs", with({{"unhold-time", "0.2"}, {"interval-timer-tag", "ui:interval-timer"}}, more),
                       std::move(children))},
          std::move(top));
    return addPoints(surface());
  }
  /// Gives a surface built the points of withPoints and sets the wheel factor.
  CControlSurface* addPoints(CControlSurface* cs) {
    describe(bridge("bsel"), 1, "shared::lin", 0, 32, {0});
    EXPECT_FALSE(settings()->setAttribute("mouse-wheel-precision", 0.0, true));
    const int layer = addLayerWith(cs, "band", {{0.15, 0.5}, {0.5, 0.5}, {0.85, 0.5}});
    cs->layers[layer].paramSel = uiParam("sel");
    for (int i = 0; i < 3; ++i) {
      cs->layers[layer].points[i].bw = cs->layers[layer].points[i].dyn = 0.5;
      addDrawPoint(cs, CCSPointIndex(layer, i), 30 + 70 * i, 50);
    }
    return cs;
  }
  CGlobalSettings* settings() const { return get<CGlobalSettings>("ui.global-settings"); }
  double selValue() { return uiParam("sel")->getRealValue(0, -1); }
  /// The parameters of a wheel step of delta at (x, y).
  static CEventParams wheel(double delta, double x = 0, double y = 0, bool isShift = false) {
    CEventParams params = mouseParams(x, y, isShift ? Attributes{{"is-shift", "true"}} : Attributes{});
    params[CString("delta")] = delta;
    return params;
  }
  /// The selected points as "layer:point".
  static std::vector<std::string> selected(CControlSurface* cs) {
    std::vector<std::string> result;
    const auto& list = cs->selection->selectedPoints;
    for (int i = 0; i < list.getItemCount(); ++i)
      result.push_back(std::to_string(list[i].layer) + ":" + std::to_string(list[i].point));
    return result;
  }
};

}  // namespace qen::test
