/*
 * Shows the date of the last update check in the title and performs the check on the event
 * "check". initChilds binds the URL opener, keeps the title attribute as a template and reads the
 * stored date. onCheck opens the page, turns the calendar clock's text into a short date, stores
 * it and calls updateTitle. updateTitle substitutes the date into the kept template.
 */
#include "UI/Controls/CLastCheckDate.h"

#include "Core/CAppData.h"
#include "Core/CStructArray.h"
#include "Platform/CalendarTime.h"
#include "UI/CURLOpener.h"

namespace qen {

CObject* CLastCheckDate::create() { return new CLastCheckDate; }

void CLastCheckDate::registerHandlers(CObjectHandlers& handlers) {
  CTextView::registerHandlers(handlers);
  handlers.regEvent("check", &_onCheck);
}

// Unbinds the URL opener before the view is torn down.
CLastCheckDate::~CLastCheckDate() { urlOpener.reset(); }

CErrorCode CLastCheckDate::initChilds() {
  if (auto err = CTextView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  urlOpener.bindRequired(this, CString(".url-opener"), CString(), nullptr, CString());
  titleTemplate = getStringAttribute("title");
  // Read from the files, not the cache: another instance may have checked since.
  lastCheckDate = AppDataLocal.getString(CString(ItemKey), CString(), true);
  if (auto err = updateTitle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CLastCheckDate::convertCtimeToDate(const CString& text, CString& date) {
  CStructArray<CString, 32> pieces;
  int start = 0;
  const int length = text.getLength();
  // Splits on single spaces and skips empty pieces, so ctime's padded day still yields one piece.
  // The pass at i == length closes the last piece.
  for (int i = 0; i <= length; ++i) {
    if (i < length && text[i] != ' ') continue;
    if (i > start) pieces.add(text.substr(start, i - start));
    start = i + 1;
  }
  // For "Thu Jun  3 10:00:00 1993" the pieces are Thu, Jun, 3, the time and the year, which gives
  // "Jun 3, 1993".
  if (pieces.getItemCount() != 5) return false;
  CString made(pieces[1]);
  made.append(" ");
  // The day is parsed and reprinted so it is written as a plain number.
  made.append(CString::itos(pieces[2].getInt(0)));
  made.append(", ");
  made.append(pieces[4].trim());
  date = made;
  return true;
}

CErrorCode CLastCheckDate::onCheck() {
  // Without a bound opener the date is still taken and stored.
  if (CURLOpener* opener = urlOpener.access()) {
    CEventParams none;
    opener->runEventBridged(getFullName(), CString("open-url"), none);
  }
  const std::string now = formatCalendarTime(getCalendarTime());
  CString text;
  text.assignUTF8(reinterpret_cast<const unsigned char*>(now.c_str()));
  // The conversion writes straight into lastCheckDate; when the text has the wrong form, the
  // previous date stays.
  if (convertCtimeToDate(text, lastCheckDate)) {
    // The date is shown all the same; only the next build of the view would miss it.
    if (auto err = AppDataLocal.setString(CString(ItemKey), lastCheckDate, this)) {
      logLine(CString("Unable to store the date of the update check."));
      err->echoLines();
    }
  }
  if (auto err = updateTitle()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CLastCheckDate::updateTitle() {
  // With no date the title is cleared, so the raw "%date%" template is never shown.
  if (lastCheckDate.isEmpty()) {
    if (auto err = setAttribute("title", CString(), true)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  CString title(titleTemplate);
  title.replace("%date%", lastCheckDate);
  if (auto err = setAttribute("title", title, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
