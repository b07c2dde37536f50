#pragma once
// One layer of a control surface in mark-up ("ui:control-surface-layer", a child of the
// surface): how many points it has, their look, the layer's flags and value ranges, and through
// its "ui:ui-param" children the interface parameters that carry the points' values. It adds
// the layer to the surface when it initialises and from then on hands every setting and every
// parameter report to the surface, which does all drawing and editing.
#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CControlSurfaceStructs.h"

namespace qen {

class CControlSurfaceBase;

/// See the file comment. Interface thread only. The surface owns the layer record.
class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Creator of "ui:control-surface-layer"; null when no memory is left.
  static CObject* create();
  /// CObject's handlers, then the layer's attributes.
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrBasePointNum(CObject* object, CAttribute& attribute);
  static CErrorCode _attrColor(CObject* object, CAttribute& attribute);
  static CErrorCode _attrColorSwatch(CObject* object, CAttribute& attribute);
  static CErrorCode _attrFreeformDrawingDistanceThreshold(CObject* object, CAttribute& attribute);
  static CErrorCode _attrFreeformDrawingPointCount(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsBalanced(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsDragSegments(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsEditable(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsFixedX(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsFixedY(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsSorted(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsVertical(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsHidden(CObject* object, CAttribute& attribute);
  static CErrorCode _attrLinkedLayer(CObject* object, CAttribute& attribute);
  static CErrorCode _attrKind(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinDistance(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinMaxX(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinMaxY(CObject* object, CAttribute& attribute);
  static CErrorCode _attrMinMaxYAlt(CObject* object, CAttribute& attribute);

  CControlSurfaceLayer() = default;
  ~CControlSurfaceLayer() override = default;

  /// After CObject's: the parent must be a control surface (FindError or CastError otherwise,
  /// and no layer is added); adds the layer and records "filter-mode-value-list".
  CErrorCode init() override;
  /// After CObject's (the parameters register): builds the points.
  CErrorCode initChilds() override;

  /// Fills the layer's slot of the parameter's name; other names fill nothing.
  void registerParam(CUIParam* param) override;
  /// The surface's activity bookkeeping of the layer.
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  /// A change of the count parameter rebuilds the points; every change reaches the surface.
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;

  virtual CErrorCode attrBasePointNum(CAttribute& attribute);
  virtual CErrorCode attrColor(CAttribute& attribute);
  virtual CErrorCode attrColorSwatch(CAttribute& attribute);
  virtual CErrorCode attrFreeformDrawingDistanceThreshold(CAttribute& attribute);
  virtual CErrorCode attrFreeformDrawingPointCount(CAttribute& attribute);
  virtual CErrorCode attrIsBalanced(CAttribute& attribute);
  virtual CErrorCode attrIsDragSegments(CAttribute& attribute);
  virtual CErrorCode attrIsEditable(CAttribute& attribute);
  virtual CErrorCode attrIsFixedX(CAttribute& attribute);
  virtual CErrorCode attrIsFixedY(CAttribute& attribute);
  virtual CErrorCode attrIsSorted(CAttribute& attribute);
  virtual CErrorCode attrIsVertical(CAttribute& attribute);
  virtual CErrorCode attrIsHidden(CAttribute& attribute);
  virtual CErrorCode attrLinkedLayer(CAttribute& attribute);
  virtual CErrorCode attrKind(CAttribute& attribute);
  virtual CErrorCode attrMinDistance(CAttribute& attribute);
  virtual CErrorCode attrMinMaxX(CAttribute& attribute);
  virtual CErrorCode attrMinMaxY(CAttribute& attribute);
  virtual CErrorCode attrMinMaxYAlt(CAttribute& attribute);

  /// The image of a point kind: "anchor" 3, "point" 0, anything else the current image.
  int getImageFromKind(const CString& kind) const;
  /// Builds the point list from "point-count" (or the "ui:cs-point" children) and hands it to
  /// the surface.
  CErrorCode rebuildPoints();

  CControlSurfaceBase* getSurface() const noexcept { return surface; }
  int getLayerIndex() const noexcept { return layerIndex; }
  const CCSPointStruct& getDefaultPoint() const noexcept { return defaultPoint; }

 private:
  /// The layer record, or null before init or after a failed one.
  CCSLayerStruct* record() const;
  /// Binds one of the layer's ranges to the object the attribute names (none when empty); a
  /// name of a missing object or one of another class fails and keeps the binding.
  CErrorCode bindRange(CAttribute& attribute, CTarget<CMinMax*> CCSLayerStruct::*member, bool isListening,
                       bool isRequired);

  CCSPointStruct defaultPoint;
  CControlSurfaceBase* surface = nullptr;
  bool isBalanced = false;
  bool isVertical = false;
  int layerIndex = -1;
  CUIParam* countParam = nullptr;
};

}  // namespace qen
