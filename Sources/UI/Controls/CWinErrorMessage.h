#pragma once
// The error window ("ui:win-error-message") that views open to show an error (CView::showError):
// a window-drag frame that can put its message on the clipboard ("copy-to-clipboard").
#include "UI/Controls/CWinDrag.h"

namespace qen {

/// See the file comment. Interface thread.
class CWinErrorMessage : public CWinDrag {
 public:
  /// Creator of "ui:win-error-message".
  static CObject* create();
  /// CView's handlers, then "copy-to-clipboard".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onCopyToClipboard(CObject* object) {
    if (auto err = static_cast<CWinErrorMessage*>(object)->onCopyToClipboard())
      return QEN_ERR(std::move(err), object->getFullName(), "");
    return {};
  }

  CWinErrorMessage() = default;
  ~CWinErrorMessage() override = default;

  /// "copy-to-clipboard": puts "title-message" (the empty text when absent) on the clipboard.
  /// Always succeeds.
  virtual CErrorCode onCopyToClipboard();
};

}  // namespace qen
