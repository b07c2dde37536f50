#pragma once
// The update-check date ("ui:last-check-date"): a text view that shows when the user last asked
// for the update check, and carries the request out. Its event "check" opens the maker's
// version-check page through its child URL opener, stores today's date in this plug-in's
// settings ("last-check-date") and shows it in the title, whose "%date%" it replaces.
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CTextView.h"

namespace qen {

class CURLOpener;

/// See the file comment. Interface thread.
class CLastCheckDate : public CTextView {
 public:
  /// The settings item holding the date, a "dstr" text item of AppDataLocal.
  static constexpr const char* ItemKey = "last-check-date";

  /// Creator of "ui:last-check-date".
  static CObject* create();
  /// The text view's handlers, then "check".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onCheck(CObject* object) {
    if (auto err = static_cast<CLastCheckDate*>(object)->onCheck()) return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CLastCheckDate() = default;
  /// Unbinds the URL opener.
  ~CLastCheckDate() override;

  /// The text view's step; binds the child URL opener (".url-opener", required), keeps the
  /// title as the template, reads the stored date (none when missing or unreadable) and shows it.
  CErrorCode initChilds() override;
  /// "check": opens the page (a failure only reaches the log), takes today's date from the
  /// calendar clock, stores it (a failed write only reaches the log) and shows it. A clock text
  /// that is not the C library's five-piece form leaves the date as it was.
  virtual CErrorCode onCheck();

  /// Sets "title": empty without a date, else the template with every "%date%" replaced.
  CErrorCode updateTitle();
  /// The date text ("Jun 3, 1993") of a text in the C library's ctime form; false, date
  /// unchanged, unless the text has exactly five blank-separated pieces.
  static bool convertCtimeToDate(const CString& text, CString& date);

  const CString& getLastCheckDate() const noexcept { return lastCheckDate; }
  const CString& getTitleTemplate() const noexcept { return titleTemplate; }

 private:
  CString lastCheckDate;
  CString titleTemplate;
  CTarget<CURLOpener*> urlOpener;
};

}  // namespace qen
