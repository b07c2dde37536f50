/*
 * Reads the text, title and url of each child of ".plugins" into entries once, during initChilds,
 * and then publishes one entry at a time as the current-* attributes. The "sel-next" and
 * "sel-prev" events reach onSelNext and onSelPrev through the static handlers in the header. Both
 * call selectNextPlugin with +1 or -1, which moves and wraps currentIndex and writes the chosen
 * entry's three attributes.
 */
#include "UI/Controls/CPluginInfoList.h"

#include "Core/cptr.h"

namespace qen {

CObject* CPluginInfoList::create() { return new CPluginInfoList; }

void CPluginInfoList::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("sel-next", &_onSelNext);
  handlers.regEvent("sel-prev", &_onSelPrev);
}

CErrorCode CPluginInfoList::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CObject*> plugins;
  if (auto err = findObjectChecked(plugins, CString(".plugins"))) return QEN_ERR(std::move(err), getFullName(), "");
  const auto& children = plugins->getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    CObject* child = children[i];
    // Null children are skipped and add no entry, so a ".plugins" whose children are all null
    // fails just like an empty one.
    if (!child) continue;
    CPluginInfoStruct& entry = entries.add();
    entry.text = child->getStringAttribute("text");
    entry.title = child->getStringAttribute("title");
    entry.url = child->getStringAttribute("url");
  }
  if (entries.getItemCount() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CPluginInfoList_initChilds_NoPlugins No plugins on the plugin info list.");
  // Starts one before the first entry, so the step of +1 below lands on entry 0.
  currentIndex = -1;
  if (auto err = selectNextPlugin(1)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CPluginInfoList::onSelNext() {
  if (auto err = selectNextPlugin(1)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CPluginInfoList::onSelPrev() {
  if (auto err = selectNextPlugin(-1)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CPluginInfoList::selectNextPlugin(int step) {
  const int count = entries.getItemCount();
  if (count == 0) return {};
  currentIndex += step;
  // Wrapping with 3 entries: index 0 with step -1 becomes 2, and index 2 with step +1 becomes 0.
  if (currentIndex < 0) currentIndex = count - 1;
  if (currentIndex >= count) currentIndex = 0;
  const CPluginInfoStruct& entry = entries[currentIndex];
  // The index has already moved; if a later write fails, the earlier attributes keep the new
  // entry's values.
  if (auto err = setAttribute("current-text", entry.text, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("current-title", entry.title, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("current-url", entry.url, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
