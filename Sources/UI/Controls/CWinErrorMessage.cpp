/*
 * Adds a "copy-to-clipboard" event to CView's handlers and answers it by copying the window's
 * "title-message".
 */
#include "UI/Controls/CWinErrorMessage.h"

#include "Core/CClipboard.h"

namespace qen {

CObject* CWinErrorMessage::create() { return new CWinErrorMessage; }

void CWinErrorMessage::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("copy-to-clipboard", &_onCopyToClipboard);
}

CErrorCode CWinErrorMessage::onCopyToClipboard() {
  CClipboard::setText(getStringAttribute("title-message"));
  return {};
}

}  // namespace qen
