// What every view offers around closing and errors: the request to close its window, the
// answer to the window closer, the error window, and the object dump for diagnostics.
#include <cstdio>

#include "Core/CConsole.h"
#include "Core/CSystem.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/EventParams.h"

namespace qen {

// --- closing ----------------------------------------------------------------------------------------------

CErrorCode CView::onCloseWindow() {
  CWindowRenderer* window = getWindow();
  if (!window) return {};
  // Passes the request to the window renderer. An error is returned tagged with this view's full
  // name.
  if (auto err = window->runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::onPreCloseWindow(CEventParams& params) {
  // The answer is always a confirmation, and it is run directly rather than bridged.
  if (auto err = confirmCloseWindow(params, true, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::confirmCloseWindow(CEventParams& params, bool isConfirmed, bool isBridged) {
  // The queue id defaults to 0 and is echoed back to the closer in the answer.
  const int id = getIntParam(params, "queue-id", 0);
  cptr<CObject*> closer;
  // A missing closer is returned as an error, and then no answer is sent.
  if (auto err = findObjectChecked(closer, CString(getTextParam(params, "window-closer"))))
    return QEN_ERR(std::move(err), getFullName(), "");
  CEventParams answer;
  answer["queue-id"] = id;
  answer["window"].assignOptimal(getFullName());
  const CString event(isConfirmed ? "confirm-close-window" : "deny-close-window");
  if (isBridged) {
    // The result of the bridged run is not checked, so this path always reports success.
    closer->runEventBridged(getFullName(), event, answer);
    return {};
  }
  if (auto err = closer->runEvent(event, answer)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- errors -----------------------------------------------------------------------------------------------

namespace {

// The toggle that opens a message window of the template tag over view's window, in place of
// any open one of the tag; an empty title keeps the template's.
CEventParams messageWindowParams(const CView& view, const CString& tag, const CString& title, const CString& text) {
  CEventParams params;
  params["is-popup-toggle-always-create"] = 1;
  params["popup-tag"].assignOptimal(tag);
  if (!title.isEmpty()) params["title"].assignOptimal(title.trim());
  params["title-message"].assignOptimal(text.trim());
  const CViewBasePlacement* root = view.getRootView();
  // An empty owner name is used when the view has no root.
  params["owner-window"].assignOptimal(root ? root->getFullName() : CString());
  return params;
}

}  // namespace

void CView::showError(const CString& text, const CString& title, bool isCopyAllowed) {
  CEventParams params = messageWindowParams(*this, getStringAttribute("win-error-message-tag"), title, text);
  // An error while the error window itself is made is not shown again.
  params["do-showerror"] = 0;
  params["is-copy-to-clipboard-hidden"] = isCopyAllowed ? 0 : 1;
  // A failure to open the popup is written to the log lines and not returned.
  if (auto err = runEvent("popup-toggle", params)) err->echoLines();
}

void CView::showMessage(const CString& title, const CString& text) {
  // Without a window, or when the popup fails, the message falls back to the system message box.
  if (getWindow()) {
    CEventParams params = messageWindowParams(*this, CString("ui:win-message"), title, text);
    CErrorCode err = runEvent("popup-toggle", params);
    if (!err) return;
    err->echoLines();
  }
  CSystem::showMessage(title, text, true);
}

bool CView::showError(CErrorCode error, const CString& title, bool isCopyAllowed) {
  if (!error) return false;
  // The full error text is used only when a log file name is set and not empty.
  const bool allLines = CConsole::LogFileName && *CConsole::LogFileName;
  CString text;
  isError(std::move(error), text, allLines);
  showError(text, title, isCopyAllowed);
  return true;
}

// --- object dump ------------------------------------------------------------------------------------------

CErrorCode CView::debugObjects(const CObject* object, int level) {
  if (!object) return {};
  CString indent;
  // Four blanks per nesting level.
  for (int i = 0; i < level; ++i) indent.append("    ");
  const CString indentText(indent.convertToASCII());
  const CString owner(getFullName().convertToASCII());
  // snprintf cuts each line to 1023 characters. When the view has a name, it is appended after
  // "//".
  auto writeTagLine = [&](const char* opening, const CString& tag) {
    const CString tagText(tag.convertToASCII());
    const char* indentBytes = reinterpret_cast<const char*>(indentText.narrowData());
    const char* tagBytes = reinterpret_cast<const char*>(tagText.narrowData());
    char line[1024];
    if (owner.isEmpty())
      std::snprintf(line, sizeof line, "%s%s%s>    ", indentBytes, opening, tagBytes);
    else
      std::snprintf(line, sizeof line, "%s%s%s>     // %s", indentBytes, opening, tagBytes,
                    reinterpret_cast<const char*>(owner.narrowData()));
    CConsole::writeToLog(line);
  };
  const auto& children = object->getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    const CObject* child = children[i];
    // Null children are skipped and produce no lines.
    if (!child) continue;
    writeTagLine("<", child->getTag());
    // The recursion is as deep as the object tree. The first error stops the dump after an opening
    // line that has no closing line.
    if (auto err = debugObjects(child, level + 1)) return QEN_ERR(std::move(err), getFullName(), "");
    writeTagLine("</", child->getTag());
  }
  return {};
}

}  // namespace qen
