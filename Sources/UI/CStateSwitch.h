#pragma once
// The state switch ("ui:state-switch"): an invisible object that watches parameter values and
// applies attribute sets ("ui:state-data" descendants, each with an 'if' expression over the
// rounded values of parameter bridges) to other objects whenever a value changes. Every state
// whose expression holds is applied in registration order; when none holds, the default state
// (the union of the states with an empty 'if') is. A state with a tag replaces the switch's
// target objects by objects made from that run-time template.
//
// Expression syntax: groups separated by "|" (OR) of conditions separated by "&" (AND); a
// condition is "bridge[n]=v1 v2 ..." or just values for the "bridge" attribute's bridge; a "!"
// before "=" or before the values negates it.
#include "Core/CArray.h"
#include "Core/CAttribute.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/CUIParamUpdateHandler.h"

namespace qen {

class CUIParam;

/// See the file comment. Interface thread only; no locks. The interface parameters it reads
/// through are its own children ("ui-param-dynamic"), made from the run-time template
/// "ui:ui-param", one per bridge named in its expressions.
class CStateSwitch : public CObject, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// One condition: the bridge's name as written, the element offset, negation and the values.
  struct CCondition {
    CString name;
    int element = 0;
    bool negated = false;
    CArray<int, 32> values;
  };
  using CConditionGroup = CStructArray<CCondition, 32>;
  using CExpression = CStructArray<CConditionGroup, 32>;

  /// One state: its expression (empty for the default state), its attribute sets keyed by the
  /// state-target text, and its tag (a run-time template name; empty for none).
  struct CState {
    CExpression expression;
    CMap<CString, CMap<CString, CAttribute>> attributeSets;
    CString tag;
  };

  /// Creator of "ui:state-switch"; the row uses CObject's handlers.
  static CObject* create();

  CStateSwitch() = default;
  ~CStateSwitch() override = default;

  /// Binds the targets, registers the states (creating the interface parameters they read) and
  /// applies the first result.
  CErrorCode initChilds() override;

  /// Enters a parameter under its bridge's full name; parameters without a bridge are ignored.
  void registerParam(CUIParam* param) override;
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  /// Applies the states again for any reported change.
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;

  /// Parses an 'if' text into expression and makes sure each named bridge has a parameter.
  /// A failure leaves what was appended so far.
  CErrorCode buildExpression(const CString& text, CExpression& expression);
  /// Makes sure an interface parameter for the bridge of that name exists.
  CErrorCode createUIParam(const CString& name);
  /// True when a group of the expression holds (false for an empty expression). A condition
  /// whose parameter is missing is logged and counts as holding.
  bool evaluateExpression(const CExpression& expression);
  /// Registers the states declared by object and all its descendants.
  CErrorCode registerState(CObject* object);
  /// Replaces the target objects by objects made from the template tag (nothing for the
  /// current tag); targets that resolve to no object are skipped.
  CErrorCode replaceObject(const CString& tag);
  /// Applies one state: its tag, then each attribute set to the objects its key names.
  CErrorCode setState(const CState& state);
  /// Evaluates all states and applies the result; without force only once built.
  CErrorCode updateFromUIParam(bool force);

  int getStateCount() const noexcept { return states.getItemCount(); }
  const CState& getDefaultState() const noexcept { return defaultState; }
  const CState& getStateAt(int index) const { return states[index]; }
  const CString& getCurrentTag() const noexcept { return currentTag; }

 private:
  CString defaultBridgeName;
  CState defaultState;
  CString currentTag;
  CStructArray<CState, 32> states;
  CStructArray<CTarget<CObject*>, 32> targets;
  CMap<CString, cptr<CUIParam*>> params;
};

}  // namespace qen
