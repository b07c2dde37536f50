// The URL opener: "open-url" and the form in which the address is handed on.
#include "UI/CURLOpener.h"

#include "Core/CBuffer.h"
#include "Platform/WebPage.h"
#include "UI/CView.h"

namespace qen {

CObject* CURLOpener::create() { return new CURLOpener; }

void CURLOpener::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("open-url", &_onOpenURL);
}

CErrorCode CURLOpener::_onOpenURL(CObject* object) {
  if (auto err = static_cast<CURLOpener*>(object)->onOpenURL()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CString CURLOpener::encodeURL(const CString& url) {
  CString encoded(url);
  encoded.replace(" ", "%20");
  return encoded;
}

CErrorCode CURLOpener::onOpenURL() {
  // No shell sees the address: it goes whole, as one argument, so nothing in it is escaped
  // but the blanks, and characters beyond Latin-1 travel intact as UTF-8.
  const CString url = encodeURL(getStringAttribute("url"));
  CByteBuffer utf8;
  url.convertToUTF8(utf8);
  const char* address = reinterpret_cast<const char*>(utf8.getData());
  if (openWebPage(address)) return {};
  CString line("Unable to open the web address '");
  line.append(url);
  line.append("'");
  logLine(line);
  // The user pressed a button and would otherwise see nothing happen.
  CView* view = nullptr;
  for (CObject* up = getParent(); up && !view; up = up->getParent()) view = dynamic_cast<CView*>(up);
  if (view)
    view->showMessage(CString("Web page"),
                      CString("The web page could not be opened: install xdg-open (xdg-utils) and a web browser."));
  return {};
}

}  // namespace qen
