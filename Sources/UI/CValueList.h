#pragma once
// An ordered list of strings for the elements that show lists ("ui:value-list-manual"). Each
// string is kept whole (its full value) and cut before the last separator (its title), so one
// string can carry a text and a value. The strings come from the list's mark-up paragraphs,
// from a caller through setValues, or from a derived class's updateValues.
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

/// See the file comment. Interface thread only; sends "values-changed" when its strings change
/// and "value-list-ready" once after its first update.
class CValueList : public CObject {
 public:
  /// Creator of "ui:value-list-manual".
  static CObject* create();
  /// CObject's handlers, then "max-capacity" and the event "update-values".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrMaxCapacity(CObject* object, CAttribute& attribute);
  static CErrorCode _onUpdateValues(CObject* object);

  CValueList() = default;
  ~CValueList() override = default;

  /// Reads "add-empty-value", "is-add-manual-items" and "separator-char".
  CErrorCode init() override;
  /// Computes the first strings and sends "value-list-ready".
  CErrorCode initChilds() override;

  /// "max-capacity": a new limit runs the update again.
  virtual CErrorCode attrMaxCapacity(CAttribute& attribute);
  /// "update-values": runs the update again.
  virtual CErrorCode onUpdateValues();
  /// Appends the list's own values; the plain list's are its mark-up paragraphs.
  virtual CErrorCode updateValues(CStructArray<CString, 32>& values);

  /// The full values (full) or the titles.
  const CStructArray<CString, 32>& getValues(bool full) const noexcept { return full ? fullValues : titles; }
  /// Replaces both arrays by values as they are and sends "values-changed", even for equal strings.
  CErrorCode setValues(const CStructArray<CString, 32>& values);
  /// Recomputes both arrays; sends "values-changed" only when something changed. A failed
  /// update keeps the previous strings.
  CErrorCode doUpdateValues();
  /// The separator of titles and values (empty: titles are full values).
  const CString& getSeparator() const noexcept { return separator; }
  /// Whether every update starts with the empty item "---".
  bool getAddEmptyValue() const noexcept { return addEmptyValue; }
  /// The number of items the last update put before the list's own values.
  int getFixedItemCount() const noexcept { return fixedItemCount; }

  /// Appends the strings the mark-up children of object describe: text contents and line
  /// breaks joined, one string per paragraph, empty strings skipped.
  static void convertObjectToStrings(const CObject* object, CStructArray<CString, 32>& out);

 private:
  int fixedItemCount = 0;
  bool addEmptyValue = false;
  bool addManualItems = false;
  int maxCapacity = 0;
  CString separator;
  CStructArray<CString, 32> titles;
  CStructArray<CString, 32> fullValues;
};

}  // namespace qen
