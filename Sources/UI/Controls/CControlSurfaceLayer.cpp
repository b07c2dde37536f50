/*
 * Mark-up object for one layer of a control surface. On `init` it finds the parent surface, adds a
 * layer record there, and from then on forwards attribute settings and parameter reports to the
 * surface by layer index. Named parameter children fill slots of that record, and the count
 * parameter is also kept here: its changes rewrite "point-count" and rebuild the points. Point
 * defaults (base char, colour, fixed flags, image) live in this object, and each attribute that
 * changes them rebuilds the whole point list, spread evenly from "point-count" or taken from
 * "ui:cs-point" children. Before `init` succeeds, attributes that need the surface or record are
 * dropped; values stored here are kept.
 */
#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/cptr.h"
#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurface.h"

namespace qen {

using C = CControlSurfaceLayer;

namespace {

// Calls a virtual attribute handler and adds a location line to its error.
CErrorCode forward(CObject* object, CAttribute& attribute, CErrorCode (C::*handler)(CAttribute&)) {
  // Calls through a pointer to a virtual member, so a subclass override of the handler runs.
  if (auto err = (static_cast<C*>(object)->*handler)(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// True when the object has the attribute with a non-empty text.
bool isGiven(const CObject* object, const char* name) { return !object->getStringAttribute(name).isEmpty(); }

}  // namespace

CObject* C::create() { return new CControlSurfaceLayer; }

void C::registerHandlers(CObjectHandlers& handlers) {
  // Base handlers first. Each attribute name then maps to its static trampoline.
  CObject::registerHandlers(handlers);
  handlers.regAttr("base-point-num", &_attrBasePointNum);
  handlers.regAttr("color", &_attrColor);
  handlers.regAttr("color-swatch", &_attrColorSwatch);
  handlers.regAttr("freeform-drawing-distance-threshold", &_attrFreeformDrawingDistanceThreshold);
  handlers.regAttr("freeform-drawing-point-count", &_attrFreeformDrawingPointCount);
  handlers.regAttr("is-balanced", &_attrIsBalanced);
  handlers.regAttr("is-drag-segments", &_attrIsDragSegments);
  handlers.regAttr("is-editable", &_attrIsEditable);
  handlers.regAttr("is-fixed-x", &_attrIsFixedX);
  handlers.regAttr("is-fixed-y", &_attrIsFixedY);
  handlers.regAttr("is-sorted", &_attrIsSorted);
  handlers.regAttr("is-vertical", &_attrIsVertical);
  handlers.regAttr("is-hidden", &_attrIsHidden);
  handlers.regAttr("linked-layer", &_attrLinkedLayer);
  handlers.regAttr("kind", &_attrKind);
  handlers.regAttr("min-distance", &_attrMinDistance);
  handlers.regAttr("min-max-x", &_attrMinMaxX);
  handlers.regAttr("min-max-y", &_attrMinMaxY);
  handlers.regAttr("min-max-y-alt", &_attrMinMaxYAlt);
}

CErrorCode C::_attrBasePointNum(CObject* o, CAttribute& a) { return forward(o, a, &C::attrBasePointNum); }
CErrorCode C::_attrColor(CObject* o, CAttribute& a) { return forward(o, a, &C::attrColor); }
CErrorCode C::_attrColorSwatch(CObject* o, CAttribute& a) { return forward(o, a, &C::attrColorSwatch); }
CErrorCode C::_attrFreeformDrawingDistanceThreshold(CObject* o, CAttribute& a) {
  return forward(o, a, &C::attrFreeformDrawingDistanceThreshold);
}
CErrorCode C::_attrFreeformDrawingPointCount(CObject* o, CAttribute& a) {
  return forward(o, a, &C::attrFreeformDrawingPointCount);
}
CErrorCode C::_attrIsBalanced(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsBalanced); }
CErrorCode C::_attrIsDragSegments(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsDragSegments); }
CErrorCode C::_attrIsEditable(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsEditable); }
CErrorCode C::_attrIsFixedX(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsFixedX); }
CErrorCode C::_attrIsFixedY(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsFixedY); }
CErrorCode C::_attrIsSorted(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsSorted); }
CErrorCode C::_attrIsVertical(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsVertical); }
CErrorCode C::_attrIsHidden(CObject* o, CAttribute& a) { return forward(o, a, &C::attrIsHidden); }
CErrorCode C::_attrLinkedLayer(CObject* o, CAttribute& a) { return forward(o, a, &C::attrLinkedLayer); }
CErrorCode C::_attrKind(CObject* o, CAttribute& a) { return forward(o, a, &C::attrKind); }
CErrorCode C::_attrMinDistance(CObject* o, CAttribute& a) { return forward(o, a, &C::attrMinDistance); }
CErrorCode C::_attrMinMaxX(CObject* o, CAttribute& a) { return forward(o, a, &C::attrMinMaxX); }
CErrorCode C::_attrMinMaxY(CObject* o, CAttribute& a) { return forward(o, a, &C::attrMinMaxY); }
CErrorCode C::_attrMinMaxYAlt(CObject* o, CAttribute& a) { return forward(o, a, &C::attrMinMaxYAlt); }

// --- life ---------------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CControlSurface*> parentSurface;
  // The parent ("^") must resolve to a control surface. On failure no layer is added, `surface`
  // stays null, and `record()` and every surface-forwarding handler do nothing.
  if (auto err = findObjectChecked(parentSurface, CString("^"))) return QEN_ERR(std::move(err), getFullName(), "");
  surface = parentSurface;
  // The index returned for the layer's name addresses the record in every later call.
  layerIndex = surface->addLayer(getName());
  const CString& valueList = getStringAttribute("filter-mode-value-list");
  // No value list is recorded when the attribute is empty.
  if (!valueList.isEmpty()) surface->layers[layerIndex].filterModeValueList = buildObjectName(valueList);
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Runs after `CObject::initChilds`, so the parameter children have registered and the count
  // parameter is known.
  if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CCSLayerStruct* C::record() const {
  // Null before a successful `init`, or while the index is out of the surface's range.
  if (!surface || !surface->isLayerIndex(layerIndex)) return nullptr;
  return &surface->layers[layerIndex];
}

// --- parameters ---------------------------------------------------------------------------------------------

void C::registerParam(CUIParam* param) {
  CCSLayerStruct* layer = record();
  // Registrations without a record are dropped.
  if (!layer) return;
  const CString name = param->getName();
  struct Slot {
    const char* name;
    CUIParam* CCSLayerStruct::*member;
  };
  // Maps parameter names to record members. The first match fills its member, a later parameter of
  // the same name overwrites it, and unknown names fill nothing.
  static const Slot slots[] = {
      {"ui-param-xy", &CCSLayerStruct::paramXY},
      {"ui-param-x", &CCSLayerStruct::paramX},
      {"ui-param-y", &CCSLayerStruct::paramY},
      {"ui-param-bw", &CCSLayerStruct::paramBW},
      {"ui-param-dyn", &CCSLayerStruct::paramDyn},
      {"ui-param-filter-mode", &CCSLayerStruct::paramFilterMode},
      {"ui-param-prev-filter-mode", &CCSLayerStruct::paramPrevFilterMode},
      {"ui-param-count", &CCSLayerStruct::paramCount},
      {"ui-param-sel", &CCSLayerStruct::paramSel},
      {"ui-param-hover", &CCSLayerStruct::paramHover},
      {"ui-param-reset", &CCSLayerStruct::paramReset},
      {"ui-param-freeform-drawing", &CCSLayerStruct::paramFreeformDrawing},
      {"ui-param-hide-points", &CCSLayerStruct::paramHidePoints},
  };
  for (const Slot& slot : slots) {
    if (name != slot.name) continue;
    layer->*slot.member = param;
    // The count parameter is also kept here so that `updateParamState` can recognise its changes.
    if (slot.member == &CCSLayerStruct::paramCount) countParam = param;
    return;
  }
}

void C::activateParam(CUIParam* param) {
  if (surface) surface->activateParam(layerIndex, param);
}

void C::deactivateParam(CUIParam* param) {
  if (surface) surface->deactivateParam(layerIndex, param);
}

CErrorCode C::updateParamState(CUIParam* param, int elementOffset, int elementCount) {
  // A count change writes element 0's value to "point-count" and rebuilds. A value of 5 yields 5
  // evenly spread points. The surface still receives the report afterwards.
  if (param && param == countParam) {
    if (auto err = setAttributePlain<double>(CString("point-count"), double(param->getRealValue(0, -1)), false))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (!surface) return {};
  if (auto err = surface->updateParamState(layerIndex, param, elementOffset, elementCount))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- points -------------------------------------------------------------------------------------------------

int C::getImageFromKind(const CString& kind) const {
  // Only "anchor" and "point" change the image. Other kinds return the current default, so
  // `attrKind` ignores them.
  if (kind == "anchor") return 3;
  if (kind == "point") return 0;
  return defaultPoint.image;
}

CErrorCode C::rebuildPoints() {
  if (!record()) return {};
  // A non-zero "point-count" wins. Zero builds one point per "ui:cs-point" child, in child order.
  const int pointCount = getIntAttribute("point-count");
  CArray<CObject*, 32> fixedPoints;
  for (int i = 0; i < getChilds().getItemCount(); ++i) {
    CObject* child = getChilds()[i];
    if (child && child->getTag() == "ui:cs-point") fixedPoints.add(child);
  }
  const int n = pointCount != 0 ? pointCount : fixedPoints.getItemCount();
  // n points spread at 0, 1/(n−1), …, 1. For n = 3 that is 0, 0.5, 1. A single point sits at 0.5,
  // and n = 0 builds none.
  const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
  double g = n > 1 ? 0.0 : 0.5;
  CInitArray<CCSPointStruct, 32> points;
  for (int i = 0; i < n; ++i, g += step) {
    CCSPointStruct& point = points.add();
    point.baseChar = defaultPoint.baseChar;
    point.color = defaultPoint.color;
    point.isFixedX = defaultPoint.isFixedX;
    point.isFixedY = defaultPoint.isFixedY;
    point.image = defaultPoint.image;
    // Balanced vertical layers spread along x and balanced horizontal layers along y. Unbalanced
    // layers start at 0.
    point.x = isVertical && isBalanced ? g : 0.0;
    point.y = !isVertical && isBalanced ? g : 0.0;
    // Counted points keep the layer defaults. Only child points read their own attributes.
    if (pointCount != 0) continue;
    const CObject* child = fixedPoints[i];
    // Child points use base char 49 whatever "base-point-num" sets.
    point.baseChar = 49;
    // A colour of -1 keeps the layer's default colour.
    if (isGiven(child, "color") && child->getIntAttribute("color") != -1) point.color = child->getIntAttribute("color");
    if (isGiven(child, "is-fixed-x")) point.isFixedX = child->getBoolAttribute("is-fixed-x");
    if (isGiven(child, "is-fixed-y")) point.isFixedY = child->getBoolAttribute("is-fixed-y");
    if (isGiven(child, "kind")) point.image = getImageFromKind(child->getStringAttribute("kind"));
    if (isGiven(child, "x")) point.x = child->getDoubleAttribute("x");
    if (isGiven(child, "y")) point.y = child->getDoubleAttribute("y");
  }
  // The record receives a copy of the current defaults.
  record()->defaultPoint = defaultPoint;
  // The count is set before the points, and its error returns before any point is handed over.
  if (auto err = surface->setLayerPointCount(layerIndex, points.getItemCount()))
    return QEN_ERR(std::move(err), getFullName(), "");
  surface->setLayerPoints(layerIndex, points);
  return {};
}

// --- attributes ---------------------------------------------------------------------------------------------

CErrorCode C::attrBasePointNum(CAttribute& attribute) {
  const CString& text = attribute.getString();
  if (text.isEmpty()) return {};
  // Only the first character's code is used. Empty text changes nothing and skips the rebuild.
  defaultPoint.baseChar = int(text[0]);
  if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrColor(CAttribute& attribute) {
  // A missing or unreadable colour gives 0.
  defaultPoint.color = attribute.getInt(0);
  if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrColorSwatch(CAttribute& attribute) {
  if (!surface) return {};
  cptr<CColorSwatch*> swatch;
  // Empty text leaves `swatch` null, which clears the layer's swatch.
  if (!attribute.getString().isEmpty()) {
    if (auto err = findObjectByAttr(swatch, CString("color-swatch"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  surface->setLayerColorSwatch(layerIndex, swatch);
  return {};
}

CErrorCode C::attrFreeformDrawingDistanceThreshold(CAttribute& attribute) {
  if (surface) surface->setLayerFreeformDrawingDistanceThreshold(layerIndex, attribute.getDouble(0));
  return {};
}

CErrorCode C::attrFreeformDrawingPointCount(CAttribute& attribute) {
  if (surface) surface->setLayerFreeformDrawingPointCount(layerIndex, attribute.getInt(0));
  return {};
}

CErrorCode C::attrIsBalanced(CAttribute& attribute) {
  isBalanced = attribute.getBool(false);
  if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrIsDragSegments(CAttribute& attribute) {
  if (surface) surface->setLayerIsDragSegments(layerIndex, attribute.getBool(false));
  return {};
}

CErrorCode C::attrIsEditable(CAttribute& attribute) {
  if (surface) surface->setLayerIsEditable(layerIndex, attribute.getBool(false));
  return {};
}

CErrorCode C::attrIsFixedX(CAttribute& attribute) {
  defaultPoint.isFixedX = attribute.getBool(false);
  if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrIsFixedY(CAttribute& attribute) {
  defaultPoint.isFixedY = attribute.getBool(false);
  if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrIsSorted(CAttribute& attribute) {
  if (surface) surface->setLayerIsSorted(layerIndex, attribute.getBool(false));
  return {};
}

CErrorCode C::attrIsVertical(CAttribute& attribute) {
  // Kept here as well, for the spread of later rebuilds.
  isVertical = attribute.getBool(false);
  if (surface) surface->setLayerIsVertical(layerIndex, isVertical);
  return {};
}

CErrorCode C::attrIsHidden(CAttribute& attribute) {
  // The mark-up flag means hidden; the surface takes visibility, so the value is inverted.
  if (surface) surface->setLayerIsVisible(layerIndex, !attribute.getBool(false));
  return {};
}

CErrorCode C::attrLinkedLayer(CAttribute& attribute) {
  if (CCSLayerStruct* layer = record()) layer->linkedLayer = attribute.getString();
  return {};
}

CErrorCode C::attrKind(CAttribute& attribute) {
  const int image = getImageFromKind(attribute.getString());
  // An unchanged image skips the rebuild.
  if (image == defaultPoint.image) return {};
  defaultPoint.image = image;
  if (auto err = rebuildPoints()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrMinDistance(CAttribute& attribute) {
  // A missing or unreadable distance gives -1.
  if (CCSLayerStruct* layer = record()) layer->minDistance = attribute.getDouble(-1);
  return {};
}

CErrorCode C::bindRange(CAttribute& attribute, CTarget<CMinMax*> CCSLayerStruct::*member, bool isListening,
                        bool isRequired) {
  CCSLayerStruct* layer = record();
  if (!layer) return {};
  CTarget<CMinMax*>& range = layer->*member;
  const CString& name = attribute.getString();
  // An empty name unbinds the range.
  if (name.isEmpty()) {
    range.reset();
    return {};
  }
  cptr<CMinMax*> found;
  // A failed lookup returns before binding, so the previous binding stays.
  if (auto err = findObjectChecked(found, name)) return QEN_ERR(std::move(err), getFullName(), "");
  // Binds to the found object's full name with the surface as the binding's owner; required
  // bindings use `bindRequired`.
  if (isRequired)
    range.bindRequired(surface, found->getFullName(), CString(), nullptr, CString());
  else
    range.bind(surface, found->getFullName(), CString(), nullptr, CString());
  // Listening ranges hear "min-max-update" under the same name.
  if (isListening) range.listen(CString("min-max-update"), CString("min-max-update"));
  return {};
}

// The X and Y ranges listen and are optional.
CErrorCode C::attrMinMaxX(CAttribute& attribute) { return bindRange(attribute, &CCSLayerStruct::minMaxX, true, false); }

CErrorCode C::attrMinMaxY(CAttribute& attribute) { return bindRange(attribute, &CCSLayerStruct::minMaxY, true, false); }

// The alternate Y range is required and does not listen.
CErrorCode C::attrMinMaxYAlt(CAttribute& attribute) {
  return bindRange(attribute, &CCSLayerStruct::minMaxYAlt, false, true);
}

}  // namespace qen
