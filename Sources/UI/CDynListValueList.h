#pragma once
// A dynamic list over a value list ("ui:dynlist-value-list"): its items are the value list's
// full values, each cut before the last separator, with the number after the separator as the
// item's value. Regenerates whenever the value list changes. assignValueList lets an owner
// accept either kind of list in one attribute.
#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CValueList.h"

namespace qen {

/// See the file comment. Interface thread only.
class CDynListValueList : public CDynListObject {
 public:
  /// Creator of "ui:dynlist-value-list".
  static CObject* create();
  /// CObject's handlers and the event "values-changed".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onValuesChanged(CObject* object);

  CDynListValueList() = default;
  ~CDynListValueList() override = default;

  /// Binds the required "value-list" reference and follows its "values-changed".
  CErrorCode init() override;
  /// Drops the marks and sends "dynamic-list-updated".
  virtual CErrorCode onValuesChanged();
  /// The value list's items with their values; nothing while the value list is missing.
  void generateList(int listId, CStructArray<CString, 32>& items) override;

  /// Binds an owner's dynamic-list reference to the object its attribute names: a value list
  /// gets a wrapping child made from the owner's "dynlist-value-list-tag" template; anything
  /// else is bound directly. With handlerName the owner follows "dynamic-list-updated". With
  /// isRequired an unresolved reference fails.
  static CErrorCode assignValueList(CObject* owner, CTarget<CDynListObject*>& target, const CString& attrName,
                                    const CString& handlerName, bool isRequired);

 private:
  CTarget<CValueList*> valueList;
};

}  // namespace qen
