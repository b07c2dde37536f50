/*
 * Builds and tears down the interface's own top-level windows. create makes the CWindowContentView
 * first and wraps it only when that succeeded. The modal and dialog calls act on the content's
 * platform window and do nothing when there is none. destroyQenWindow hands the content view to
 * CWindowContentView::destroy.
 */
#include "UI/CWindowTopLevel.h"

#include <string>
#include <utility>

#include "Core/CObject.h"

namespace qen {

namespace {

// Converts text to a std::string of its UTF-8 bytes, read as a zero-terminated string, or an empty
// string when the buffer has no data.
std::string utf8Of(const CString& text) {
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  const char* data = reinterpret_cast<const char*>(bytes.getData());
  return data ? std::string(data) : std::string();
}

}  // namespace

std::unique_ptr<CWindowTopLevel> CWindowTopLevel::create(CObject* window, int x, int y, int width, int height,
                                                         CPlatformDisplay* display) {
  std::unique_ptr<CWindowContentView> content = CWindowContentView::create(window, nullptr, x, y, width, height, display);
  if (!content) return nullptr;
  return std::unique_ptr<CWindowTopLevel>(new CWindowTopLevel(std::move(content)));
}

void CWindowTopLevel::makeModalQenWindow() {
  if (CPlatformWindow* platform = getPlatformWindow()) platform->setStaysOnTop();
}

void CWindowTopLevel::makeDialogQenWindow(const CObject& rootView, const CPlatformWindow* opener) {
  CPlatformWindow* platform = getPlatformWindow();
  if (!platform) return;
  CPlatformDialogInfo info;
  const CObject* project = rootView.findObject(CString("shared::project"));
  if (project) info.programName = utf8Of(project->getStringAttribute("app-name"));
  // The caption child's title wins. An empty or blank one falls back to the root view's own title,
  // then to the program name, which stays empty when no shared::project object is found.
  const CObject* caption = rootView.getNamedChild(CString("title"));
  CString title = caption ? caption->getStringAttribute("title").trim() : CString();
  if (title.isEmpty()) title = rootView.getStringAttribute("title").trim();
  info.title = title.isEmpty() ? info.programName : utf8Of(title);
  if (opener) info.openerId = opener->getDesktopWindowId();
  platform->makeDialog(info);
}

void CWindowTopLevel::destroyQenWindow(std::unique_ptr<CWindowTopLevel> window) {
  if (window) CWindowContentView::destroy(std::move(window->content));
}

}  // namespace qen
