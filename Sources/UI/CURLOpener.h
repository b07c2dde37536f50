#pragma once
// The URL opener (tag "ui:url-opener"): opens the web address of its attribute "url" in the
// user's browser when "open-url" is run on it. Interface thread.
#include "Core/CObject.h"

namespace qen {

class CURLOpener : public CObject {
 public:
  static CObject* create();
  /// CObject's handlers, then "open-url".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onOpenURL(CObject* object);

  /// "open-url": hands "url", blanks written as "%20", as one UTF-8 argument to the desktop's
  /// opener (openWebPage); nothing waits for the browser. An address the opener refuses
  /// (empty, not http or https) or that cannot be handed on is written to the log and, below
  /// a view, told to the user in the nearest view's message window. Always succeeds.
  virtual CErrorCode onOpenURL();

  /// The address "open-url" hands on for url: every blank written as "%20".
  static CString encodeURL(const CString& url);
};

}  // namespace qen
