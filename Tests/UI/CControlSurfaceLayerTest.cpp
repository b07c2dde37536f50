// The control-surface layer object: it adds its layer to the surface, builds the points from
// its attributes (or its fixed-point children), fills the parameter slots by child name and
// passes its settings and parameter reports on to the surface.
#include "ControlSurfaceTestSupport.h"

namespace qen::test {
namespace {

using Layer = ControlSurfaceFixture;

// In slider mode a single balanced point with a fixed y sits at y 0.5, and its x comes from the x
// parameter; a new parameter value moves x at once and leaves y alone.
TEST_F(Layer, ThePluginsSliderLayerHasOnePointWhoseXFollowsItsParameter) {
  build({surfaceNode("cs", {{"is-slider-mode", "true"}},
                     {layerNode("group", {{"point-count", "1"}, {"is-balanced", "true"}, {"is-fixed-y", "true"}},
                                {simple("ui-param-x", "0.5")})})});
  CControlSurface* cs = surface();
  ASSERT_EQ(cs->layers.getItemCount(), 1);
  const CCSLayerStruct& layer = cs->layers[0];
  EXPECT_EQ(str(layer.name), "group");
  EXPECT_TRUE(layer.paramX);
  ASSERT_EQ(layer.pointCount, 1);
  EXPECT_DOUBLE_EQ(layer.points[0].y, 0.5);
  EXPECT_DOUBLE_EQ(layer.points[0].x, 0.5);
  EXPECT_TRUE(layer.points[0].isFixedY);
  auto* x = get<CUIParam>("ui.main.cs.group.ui-param-x");
  ASSERT_FALSE(x->setAttribute("shared-attribute-value", "0.3", true));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.3);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].y, 0.5);
  auto* object = get<CControlSurfaceLayer>("ui.main.cs.group");
  // The layer object reports its surface and its place, 0, in the surface's layer list.
  EXPECT_EQ(object->getSurface(), cs);
  EXPECT_EQ(object->getLayerIndex(), 0);
}

// A balanced horizontal layer spreads its three points' y over 0, 0.5 and 1 and keeps x at 0; the
// plain layer leaves all at 0. The vertical layer with point-count 0 takes its two points from the
// cs-point children and spreads them over x.
TEST_F(Layer, BalancedLayersSpreadTheirPointsAcrossTheirAxis) {
  build({surfaceNode("cs", {},
                     {layerNode("balanced", {{"point-count", "3"}, {"is-balanced", "true"}}),
                      layerNode("plain", {{"point-count", "3"}}),
                      layerNode("fixed", {{"point-count", "0"}, {"is-balanced", "true"}, {"is-vertical", "true"}},
                                {node("ui:cs-point", "p1"), node("ui:cs-point", "p2", {{"y", "0.7"}, {"kind", "anchor"}})})})});
  CControlSurface* cs = surface();
  EXPECT_EQ(xs(cs, 0, true), std::vector<double>({0, 0.5, 1}));
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0, 0, 0}));
  EXPECT_EQ(xs(cs, 1, true), std::vector<double>({0, 0, 0}));
  EXPECT_EQ(xs(cs, 1), std::vector<double>({0, 0, 0}));
  EXPECT_EQ(xs(cs, 2), std::vector<double>({0, 1}));
  EXPECT_EQ(xs(cs, 2, true), std::vector<double>({0, 0.7}));
  // The second child's kind anchor gives image 3, while the first child, with no kind, keeps image
  // 0.
  EXPECT_EQ(cs->layers[2].points[1].image, 3);
  EXPECT_EQ(cs->layers[2].points[0].image, 0);
}

TEST_F(Layer, PointLabelsAndKindsComeFromTheAttributes) {
  build({surfaceNode("cs", {{"max-point-number-shown", "9"}, {"max-point-number-shown-groups", "1"}},
                     {layerNode("letters", {{"point-count", "2"}, {"base-point-num", "A"}}, {bridged("ui-param-x", "bx")}),
                      layerNode("digits", {{"point-count", "2"}, {"base-point-num", "10"}}, {bridged("ui-param-x", "bx")})})});
  CControlSurface* cs = surface();
  // Base "A" labels in letters, so point 1 is "B".
  EXPECT_EQ(str(cs->getPointNumber(CCSPointIndex(0, 1))), "B");
  EXPECT_EQ(str(cs->getPointNumber(CCSPointIndex(1, 0))), "1");
  EXPECT_EQ(str(cs->getPointNumber(CCSPointIndex(1, 1))), "2");
  auto* layer = get<CControlSurfaceLayer>("ui.main.cs.letters");
  // An unknown kind leaves the default point as it was, while a known one rebuilds the existing
  // points with its image.
  ASSERT_FALSE(layer->setAttribute("kind", "star", true));
  EXPECT_EQ(layer->getDefaultPoint().image, 0) << "an unknown kind changes nothing";
  ASSERT_FALSE(layer->setAttribute("kind", "anchor", true));
  EXPECT_EQ(cs->layers[0].points[1].image, 3) << "the points are rebuilt";
}

TEST_F(Layer, FlagsPassStraightToTheSurface) {
  build({surfaceNode("cs", {},
                     {layerNode("band", {{"point-count", "2"}, {"is-hidden", "true"}, {"is-sorted", "true"},
                                         {"is-drag-segments", "true"}, {"min-distance", "0.1"}, {"linked-layer", "other"},
                                         {"freeform-drawing-point-count", "40"}, {"is-editable", "true"}})})});
  const CCSLayerStruct& layer = surface()->layers[0];
  // is-hidden is stored as isVisible false; the other flags and values are copied as they are.
  EXPECT_FALSE(layer.isVisible);
  EXPECT_TRUE(layer.isSorted);
  EXPECT_TRUE(layer.isDragSegments);
  EXPECT_TRUE(layer.isEditable);
  EXPECT_DOUBLE_EQ(layer.minDistance, 0.1);
  EXPECT_EQ(str(layer.linkedLayer), "other");
  EXPECT_EQ(layer.freeformDrawingPointCount, 40);
}

TEST_F(Layer, ChangingTheOrientationAloneMovesNoPoint) {
  build({surfaceNode("cs", {}, {layerNode("band", {{"point-count", "3"}, {"is-balanced", "true"}})})});
  auto* layer = get<CControlSurfaceLayer>("ui.main.cs.band");
  ASSERT_FALSE(layer->setAttribute("is-vertical", "true", true));
  EXPECT_TRUE(surface()->layers[0].isVertical);
  // Turning the layer vertical keeps the y spread of 0, 0.5 and 1 that the horizontal layer had.
  EXPECT_EQ(xs(surface(), 0, true), std::vector<double>({0, 0.5, 1}));
  ASSERT_FALSE(layer->setAttribute("is-fixed-x", "true", true));
  EXPECT_EQ(xs(surface(), 0), std::vector<double>({0, 0.5, 1})) << "the next rebuild spreads fixed points over x";
}

TEST_F(Layer, ParametersFillTheSlotsOfTheirNames) {
  build({surfaceNode("cs", {},
                     {layerNode("band", {{"point-count", "1"}},
                                {simple("ui-param-sel", "0"), simple("ui-param-hover", "0"), simple("ui-param-reset", "0"),
                                 simple("ui-param-other", "0.4"), simple("ui-param-y", "0.2")})})});
  const CCSLayerStruct& layer = surface()->layers[0];
  // Each parameter fills the slot named by its suffix; x, xy and count have no child here and stay
  // empty.
  EXPECT_TRUE(layer.paramSel && layer.paramHover && layer.paramReset && layer.paramY);
  EXPECT_FALSE(layer.paramX || layer.paramXY || layer.paramCount);
  // The y parameter's value 0.2 becomes the point's y.
  EXPECT_DOUBLE_EQ(layer.points[0].y, 0.2);
  auto* other = get<CUIParam>("ui.main.cs.band.ui-param-other");
  ASSERT_FALSE(other->setAttribute("shared-attribute-value", "0.9", true)) << "reaches the surface, which ignores it";
}

TEST_F(Layer, AParentThatIsNoSurfaceAddsNoLayer) {
  // A layer placed straight in a window, with no surface above it, makes the load fail.
  CErrorCode err = loadWindows({windowNode("main", 100, 50, 400, 300, {}, {layerNode("band", {{"point-count", "1"}})})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Incompatible type of object '^'"), std::string::npos) << lines(err);
  EXPECT_NE(lines(err).find("Sources/UI/Controls/CControlSurfaceLayer"), std::string::npos);
}

TEST_F(Layer, ACountParameterRebuildsThePoints) {
  build({surfaceNode("cs", {},
                     {layerNode("band", {{"point-count", "2"}, {"is-balanced", "true"}},
                                {node("ui:ui-param", "ui-param-count",
                                      {{"is-simple-attr", "true"}, {"shared-attribute-value", "2"}})})})});
  CControlSurface* cs = surface();
  auto* count = get<CUIParam>("ui.main.cs.band.ui-param-count");
  // Raising the count from 2 to 3 rebuilds the points and writes the new count back to
  // point-count.
  ASSERT_FALSE(count->setAttribute("shared-attribute-value", "3", true));
  EXPECT_EQ(cs->layers[0].pointCount, 3);
  EXPECT_EQ(get<CControlSurfaceLayer>("ui.main.cs.band")->getIntAttribute("point-count"), 3);
  // The two balanced points keep y 0 and 1 instead of being spread again.
  EXPECT_EQ(xs(cs, 0, true), std::vector<double>({0, 1, 1})) << "points keep their places; the new one takes its own";
}

TEST_F(Layer, RangesAndSwatchesAreBoundByName) {
  build({surfaceNode("cs", {}, {layerNode("band", {{"point-count", "1"}, {"min-max-x", "ui.range"}, {"color-swatch", "ui.cs-swatch"}})})},
        {node("ui:min-max", "range")});
  CControlSurface* cs = surface();
  EXPECT_EQ(cs->layers[0].minMaxX.get(), get<CMinMax>("ui.range"));
  EXPECT_EQ(cs->layers[0].colorSwatch.get(), get<CColorSwatch>("ui.cs-swatch"));
  auto* layer = get<CControlSurfaceLayer>("ui.main.cs.band");
  // Binding a swatch where a min-max is expected fails with an incompatible type error.
  CErrorCode err = layer->setAttribute("min-max-x", "ui.cs-swatch", true);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Incompatible type of object"), std::string::npos);
  EXPECT_EQ(cs->layers[0].minMaxX.get(), get<CMinMax>("ui.range")) << "the binding stays";
  // An empty name clears a binding.
  ASSERT_FALSE(layer->setAttribute("min-max-x", "", true));
  EXPECT_FALSE(cs->layers[0].minMaxX.get());
  ASSERT_FALSE(layer->setAttribute("color-swatch", "", true));
  EXPECT_FALSE(cs->layers[0].colorSwatch.get());
}

TEST_F(Layer, SettersOfLayersOutsideTheListDoNothing) {
  build();
  CControlSurface* cs = surface();
  cs->addLayer(CString("band"));
  // With one layer, -1 and 1 are both outside the list; each setter and update on them must leave
  // layer 0 unchanged and report no error.
  for (int layer : {-1, 1}) {
    cs->setLayerIsEditable(layer, true);
    cs->setLayerIsVisible(layer, false);
    cs->setLayerIsSorted(layer, true);
    cs->setLayerIsVertical(layer, true);
    cs->setLayerIsDragSegments(layer, true);
    cs->setLayerFreeformDrawingPointCount(layer, 3);
    cs->setLayerFreeformDrawingDistanceThreshold(layer, 3);
    cs->setLayerColorSwatch(layer, get<CColorSwatch>("ui.cs-swatch"));
    cs->setLayerPoints(layer, CInitArray<CCSPointStruct, 32>());
    cs->updateLayerPointsFromParams(layer);
    EXPECT_FALSE(cs->updateParamState(layer, uiParam("x"), 0, 0));
  }
  const CCSLayerStruct& record = cs->layers[0];
  EXPECT_FALSE(record.isEditable || record.isSorted || record.isVertical || record.isDragSegments);
  EXPECT_TRUE(record.isVisible);
  // Layer 0 keeps its defaults: visible, nothing set, and a freeform point count of 60.
  EXPECT_EQ(record.freeformDrawingPointCount, 60);
}

}  // namespace
}  // namespace qen::test
