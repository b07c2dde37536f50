#pragma once
// Pieces of the control-surface tests: a real window holding surfaces built from mark-up, hand-
// described parameter bridges (no audio side: their writes apply to their own values), a host
// "ui.params" whose interface parameters tests hand to layers, and helpers that add layers,
// points, drawn points and segments directly (the drawing pass that fills them comes later).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"
#include "SurfaceReferenceSupport.h"
#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/EventParams.h"

namespace qen::test {

/// A host of interface parameters that records "update <name> <offset> <count>" and fails the
/// updates of the parameter its attribute "fail" names.
class CParamsHost : public CObject, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;
  static CObject* create() { return new CParamsHost; }
  CErrorCode updateParamState(CUIParam* p, int offset, int count) override {
    const std::string name = CRecorder::text(p->getName());
    trace.push_back("update " + name + " " + std::to_string(offset) + " " + std::to_string(count));
    if (name == CRecorder::text(getStringAttribute("fail")))
      return QEN_ERR({}, getFullName(), "@qenstr_Test_update_Failed The host refused '%1'.", p->getName());
    return {};
  }
  /// The trace so far, emptied.
  std::vector<std::string> take() { return std::exchange(trace, {}); }
  std::vector<std::string> trace;
};

/// Records the "param-change" events it is subscribed to as "<offset> <count>".
class CChangeTally : public CObject {
 public:
  static CObject* create() { return new CChangeTally; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("count", &_onCount);
  }
  static CErrorCode _onCount(CObject* object, CEventParams& params) {
    auto* self = static_cast<CChangeTally*>(object);
    self->seen.push_back(std::to_string(getIntParam(params, "element-offset", -1)) + " " +
                         std::to_string(getIntParam(params, "element-count", -1)));
    return {};
  }
  std::vector<std::string> seen;
};

/// The parameters of a mouse event at (x, y) with the flags given as name/value pairs: 1 for
/// "true", 0 for any other value.
inline CEventParams mouseParams(double x, double y, const Attributes& flags = {}) {
  CEventParams params;
  params[CString("x")] = x;
  params[CString("y")] = y;
  for (const auto& [name, value] : flags) params[CString(name.c_str())] = value == "true" ? 1 : 0;
  return params;
}

/// A surface in a real window beside the global settings (drag factor 0.005), a colour swatch, bridges "ui.bx",
/// "ui.by", "ui.bsel" and a parameter host "ui.params" with the parameters "x" (on bx), "y"
/// (on by), "sel" (on bsel), "count" and "plain" (simple attributes).
class ControlSurfaceFixture : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    addCreator("test:lin", &CLinearConverter::create, &CObject::registerHandlers);
    addCreator("test:params", &CParamsHost::create, &CObject::registerHandlers);
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("test:changes", &CChangeTally::create, &CChangeTally::registerHandlers);
    addCreator("ui:control-surface", &CControlSurface::create, &CControlSurfaceEvents::registerHandlers);
    addCreator("ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::registerHandlers);
    addCreator("ui:cs-point", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:min-max", &CMinMax::create, &CMinMax::registerHandlers);
    addCreator("ui:param-bridge", &CParamBridge::create, &CParamBridge::registerHandlers);
    addCreator("ui:ui-param", &CUIParam::create, &CUIParam::registerHandlers);
    addCreator("ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerHandlers);
    makeConverters();
  }

  /// A surface "name" of 200 × 100 at (10, 10) of its window, with more attributes and children.
  static markup::Node surfaceNode(const std::string& name, Attributes more = {}, std::vector<markup::Node> children = {}) {
    return node("ui:control-surface", name,
                overlayAt(10, 10, 200, 100,
                          with({{"color-swatch", "ui.cs-swatch"},
                                {"point-num-tag", "ui:control-surface-point-num"},
                                {"is-simple-xy-ignore-minmax", "true"},
                                {"freehand-right-button-delta", "3"},
                                {"segment-underlay-color", "/CSSegmentUnderlay"}},
                               more)),
                std::move(children));
  }
  /// Builds the window "main" with the surfaces (by default one "cs") and more top nodes.
  void build(std::vector<markup::Node> surfaces = {}, std::vector<markup::Node> more = {}) {
    if (surfaces.empty()) surfaces.push_back(surfaceNode("cs"));
    char drag[32];
    std::snprintf(drag, sizeof drag, "%.17g", dragPrecisionFor(0.005));
    std::vector<markup::Node> nodes = {
        node("ui:global-settings", "global-settings", {{"drag-precision", drag}, {"shift-key-precision", "0.5"}}),
        node("ui:color-swatch", "cs-swatch"),
        node("ui:param-bridge", "bx"),
        node("ui:param-bridge", "by"),
        node("ui:param-bridge", "bsel"),
        node("test:params", "params", {},
             {node("ui:ui-param", "x", {{"bridge", "ui.bx"}}), node("ui:ui-param", "y", {{"bridge", "ui.by"}}),
              node("ui:ui-param", "sel", {{"bridge", "ui.bsel"}}),
              node("ui:ui-param", "count",
                   {{"is-simple-attr", "true"}, {"simple-def-value", "0"}, {"simple-max-value", "32"}}),
              node("ui:ui-param", "plain", {{"is-simple-attr", "true"}, {"simple-def-value", "0.5"}})})};
    // The run-time template of the surfaces' unhold timers.
    nodes.push_back(markup::Node{"template", "ui:interval-timer", {{"update-timer", ".update-timer"}},
                                 {node("ui:update-timer", "update-timer", {{"fps", "60"}})}, true, "ui:interval-timer"});
    // The run-time template of the surfaces' point-number labels.
    nodes.push_back(markup::Node{"template", "ui:control-surface-point-num", {}, {}, true, "ui:view"});
    nodes.insert(nodes.end(), more.begin(), more.end());
    nodes.push_back(windowNode("main", 100, 50, 400, 300, {}, std::move(surfaces), rendererAttributes));
    buildWindows(std::move(nodes));
  }

  /// More attributes of the window's renderer (e.g. its number of render workers).
  Attributes rendererAttributes;

  /// The window "main" drawn again as a whole (the surface "cs" marked for redrawing): its framebuffer.
  const CMemorySurface& renderedFrame() {
    surface()->redrawAll();
    CErrorCode err = rendererOf("ui.main")->render();
    EXPECT_FALSE(err) << lines(err);
    loop.pump();
    return headlessSurface(rendererOf("ui.main"));
  }

  CControlSurface* surface(const char* name = "cs") const {
    return get<CControlSurface>(std::string("ui.main.") + name);
  }
  CParamBridge* bridge(const char* name) const { return get<CParamBridge>(std::string("ui.") + name); }
  CUIParam* uiParam(const char* name) const { return get<CUIParam>(std::string("ui.params.") + name); }
  CParamsHost* host() const { return get<CParamsHost>("ui.params"); }

  /// A layer "name" with more attributes and its parameters.
  static markup::Node layerNode(const std::string& name, Attributes more, std::vector<markup::Node> params = {}) {
    return node("ui:control-surface-layer", name, std::move(more), std::move(params));
  }
  /// An interface parameter on a bridge of the tree ("ui.<bridge>").
  static markup::Node bridged(const std::string& name, const std::string& bridgeName) {
    return node("ui:ui-param", name, {{"bridge", "ui." + bridgeName}});
  }
  /// A simple-attribute interface parameter with that value, range 0 to 1.
  static markup::Node simple(const std::string& name, const std::string& value) {
    return node("ui:ui-param", name,
                {{"is-simple-attr", "true"}, {"simple-def-value", value}, {"shared-attribute-value", value},
                 {"simple-min-value", "0"}, {"simple-max-value", "1"}});
  }
  /// Records the bridge's changes from now on.
  CChangeTally* changesOf(const char* bridgeName) {
    CChangeTally* made = nullptr;
    CErrorCode err = root->findObject("ui")->createChild(made, "test:changes", "changes", false, nullptr);
    EXPECT_FALSE(err) << lines(err);
    made->listenObject(bridge(bridgeName)->getFullName(), "param-change", "count");
    return made;
  }
  /// The x (or y) of every point in use of a layer.
  static std::vector<double> xs(CControlSurfaceBase* cs, int layer, bool y = false) {
    std::vector<double> result;
    for (int i = 0; i < cs->layers[layer].pointCount; ++i)
      result.push_back(y ? cs->layers[layer].getPoint(i)->y : cs->layers[layer].getPoint(i)->x);
    return result;
  }
  /// Sets the limits of a range.
  static void setLimits(CMinMax* range, double lo, double hi) {
    CAttribute attribute;
    attribute = lo;
    CErrorCode err = range->attrMin(attribute);
    EXPECT_FALSE(err) << lines(err);
    attribute = hi;
    err = range->attrMax(attribute);
    EXPECT_FALSE(err) << lines(err);
  }
  /// Adds a layer "name" with points at the given (x, y), editable unless told otherwise.
  static int addLayerWith(CControlSurfaceBase* cs, const char* name, const std::vector<std::pair<double, double>>& points,
                          bool editable = true) {
    const int layer = cs->addLayer(CString(name));
    CCSLayerStruct& record = cs->layers[layer];
    record.isEditable = editable;
    record.pointCount = int(points.size());
    for (int i = 0; i < int(points.size()); ++i) {
      record.getPoint(i)->x = points[std::size_t(i)].first;
      record.getPoint(i)->y = points[std::size_t(i)].second;
    }
    cs->reorderLayerPoints(layer);
    return layer;
  }
  /// Adds a drawn point of index centred at (x, y), view pixels, with a hit square of 2 × half.
  static void addDrawPoint(CControlSurfaceBase* cs, CCSPointIndex index, double x, double y, double half = 5) {
    CCSDrawPoint& point = cs->drawPoints.add();
    point.index = index;
    point.x = x;
    point.y = y;
    point.hitLeft = x - half;
    point.hitTop = y - half;
    point.hitWidth = point.hitHeight = 2 * half;
  }
  /// Adds a drawn segment from a to b, view pixels (stored in draw coordinates).
  static void addSegment(CControlSurfaceBase* cs, CCSPointIndex start, CCSPointIndex end, CPoint a, CPoint b) {
    CCSSegmentStruct& segment = cs->segments.add();
    segment.start = start;
    segment.end = end;
    segment.points[0] = CPoint(a.x + cs->getDrawOriginX(), a.y + cs->getDrawOriginY());
    segment.points[1] = CPoint(b.x + cs->getDrawOriginX(), b.y + cs->getDrawOriginY());
  }
};

}  // namespace qen::test
