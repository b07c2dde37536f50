#pragma once
// A text view that shows the value of one element of an interface parameter as text (tag
// "ui:readout"): the knob read-outs and the editable field of the text views' edit boxes. It
// makes its own interface parameter from a run-time template (on a bridge or following a
// shared attribute), and optionally a drag controller through which dragging on the text and
// the wheel change the value. Typed text is written back to the parameter; without one the
// committed text becomes the title. Interface thread only.
#include "Core/CString.h"
#include "UI/CTextView.h"
#include "UI/CUIParamUpdateHandler.h"

namespace qen {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// A new read-out; null when the heap refuses it. The creator of "ui:readout".
  static CObject* create();
  /// The text view's handlers, then "element".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrElement(CObject* object, CAttribute& attribute);

  CReadOut() = default;
  ~CReadOut() override;

  /// After the text view's: creates the child "ui-param" from "ui-param-tag" when a bridge or a
  /// shared attribute is named, and the child "ui-param-controller" from
  /// "ui-param-controller-tag" with "needs-ui-param-controller"; fails when a template is missing.
  CErrorCode init() override;
  /// After the text view's: shows the element named by "element".
  CErrorCode initChilds() override;

  // ---- input: the controller first, then the text view ----
  CErrorCode onMouseMove(CEventParams& params) override;
  CErrorCode onMousePress(CEventParams& params) override;
  CErrorCode onMouseRelease(CEventParams& params) override;
  CErrorCode onMouseWheel(CEventParams& params) override;
  /// Commits the typed text: to the parameter when it differs from the value's text (a text
  /// the parameter cannot use shows the value again), else into the title; then
  /// "text-changed".
  CErrorCode handleTextChange() override;

  // ---- the interface parameter (also reached through CUIParamUpdateHandler) ----
  /// Keeps the parameter this read-out shows.
  void registerParam(CUIParam* param) override;
  /// The shown parameter's activity changed: enables or disables the read-out (errors go to
  /// the log).
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  /// Shows the element's value text (or "default-value") as the title.
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;
  /// "element": shows another element of the parameter.
  virtual CErrorCode attrElement(CAttribute& attribute);

  /// Shows element e (nothing when it is already shown or there is no parameter).
  CErrorCode handleElement(int e);
  /// Disables the read-out while its parameter is inactive or no element is shown.
  CErrorCode checkActivity();

  CUIParam* getParam() const noexcept { return param; }
  CUIParamController* getController() const noexcept { return controller; }
  int getElement() const noexcept { return element; }

 private:
  // The parameter's text of the element, trimmed; "default-value" when empty.
  CString currentValueText();

  CString valueText;
  int element = 0;
  bool hasSharedAttribute = false;
  CUIParam* param = nullptr;
  CUIParamController* controller = nullptr;
};

}  // namespace qen
