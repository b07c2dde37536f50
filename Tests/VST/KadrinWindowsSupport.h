// The fixture of the tests of the windows Kadrin's main window opens: the interface opened
// headless, a window opened from its run-time template as the main window's commands open it,
// and the helpers that find, draw and read what the window shows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../UI/SurfacePictureSupport.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "KadrinInterfaceSupport.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "UI/Controls/CCaption.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen::test {

/// Writes the local store's shared banks (the preset manager's user banks), or the item key of
/// another store: one bank per name, each with the presets given (full names, no values).
inline void storeSharedBanks(const std::vector<std::pair<std::string, std::vector<std::string>>>& banks,
                             CAppData& store = AppDataLocal, const char* key = "shared-banks") {
  CWriteSeqBuffer stream(256);
  EXPECT_FALSE(stream.writeDWord32LE(static_cast<long long>(banks.size())));
  for (const auto& [name, presets] : banks) {
    CAudioPresetBank bank;
    bank.setName(CString(name.c_str()));
    for (const std::string& preset : presets) bank.presets.add().name = CString(preset.c_str());
    EXPECT_FALSE(bank.exportData(stream));
  }
  CByteBuffer bytes;
  EXPECT_FALSE(stream.moveToBuffer(bytes));
  EXPECT_FALSE(store.setData(CString(key), bytes, nullptr, CompressedDataTag::AppDataList));
}

/// The newest popup window below view (a child "popup-<n>") made from the run-time template
/// named, or null. A window remembers its template in the attribute the test reads.
inline CView* openedWindow(CView* view, const char* templateName) {
  const auto& childs = view->getChilds();
  for (int i = childs.getItemCount() - 1; i >= 0; --i) {
    auto* window = dynamic_cast<CView*>(childs[i].get());
    if (window && narrow(window->getName()).rfind("popup-", 0) == 0 &&
        window->getStringAttribute("popup-tag") == CString(templateName))
      return window;
  }
  return nullptr;
}

/// Every paragraph text of a text view, in order.
inline std::vector<std::string> paragraphsOf(CTextView* view) {
  std::vector<std::string> texts;
  CTextWrapper* wrapper = view ? view->getWrapper() : nullptr;
  for (int p = 0; wrapper && p < wrapper->getParagraphCount(); ++p)
    texts.push_back(narrow(wrapper->getParagraph(p)->text));
  return texts;
}

/// Sets a global setting through its shared attribute, as the settings window's check boxes do.
inline void setSharedSetting(CObject* root, const char* name, bool on) {
  auto* shared = dynamic_cast<CSharedAttribute*>(root->findObject(CString("ui.global-data.") + CString(name)));
  ASSERT_TRUE(shared) << name;
  ASSERT_FALSE(shared->setValue(CString(on ? "true" : "false"))) << name;
}

class KadrinWindowsFixture : public KadrinInterfaceFixture {
 protected:
  /// The editor, opened, with the log of its opening taken.
  CAudioWrapperVST3Editor* open(double scale = 1.0) {
    CAudioWrapperVST3Editor* editor = openEditor(scale);
    takeLog();
    return editor;
  }
  CObject* ui(const std::string& name) const {
    return mainEditor->getInterfaceRoot()->findObject(CString(name.c_str()));
  }
  CView* mainRoot() const { return dynamic_cast<CView*>(ui("ui.main-window")); }
  static CView* childWindow(CView* view, const char* templateName) { return openedWindow(view, templateName); }
  /// Opens the window of the template tag from the main window, as its commands do.
  CView* openWindow(const char* tag) {
    CEventParams params;
    params[CString("popup-tag")].assignOptimal(CString(tag));
    EXPECT_FALSE(mainRoot()->runEvent(CString("popup-toggle"), params)) << tag;
    settle();
    return childWindow(mainRoot(), tag);
  }
  /// Closes the windows of the template tag below view.
  void closeWindowsOf(CView* view, const char* tag) {
    while (CView* window = childWindow(view, tag)) {
      EXPECT_FALSE(window->runEvent(CString("close-window")));
      settle();
      if (childWindow(view, tag) == window) break;
    }
  }
  using KadrinInterfaceFixture::draw;
  /// Draws a frame of the window of the root view and writes it out under the suffix (when asked to).
  void draw(CView* root, const char* suffix) {
    auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer")));
    ASSERT_TRUE(renderer) << suffix;
    draw(renderer, suffix);
  }
  static std::vector<std::string> paragraphTexts(CTextView* view) { return paragraphsOf(view); }
  /// What each paragraph of a list shows, character by character, and whether it is disabled.
  static std::vector<std::string> shownTexts(CTextView* list) {
    std::vector<std::string> texts;
    CTextWrapper* wrapper = list->getWrapper();
    for (int p = 0; p < wrapper->getParagraphCount(); ++p) {
      const CTextWrapper::CParagraph* paragraph = wrapper->getParagraph(p);
      const CString display = wrapper->getDisplayText(p);
      std::string shown = paragraph->disabled ? "(disabled)" : "";
      for (int l = 0; l < paragraph->lines.getItemCount(); ++l)
        for (int c = 0; c < paragraph->lines[l].characters.getItemCount(); ++c) {
          const auto& character = paragraph->lines[l].characters[c];
          shown += character.isGlyph ? char(display[character.textIndex]) : '@';
        }
      texts.push_back(shown);
    }
    return texts;
  }
  /// What a caption shows, element by element: each glyph as its character (printable ASCII),
  /// each image as "@".
  static std::string shownCaption(const CCaption* caption) {
    std::string shown;
    const CFont* font = caption->getRegularFont();
    const CString& title = caption->getTitle();
    for (int position = 0; position < title.getLength(); ++position) {
      const CImageLayer* layer = nullptr;
      CString colorName;
      caption->getImageAtPos(font, position, layer, colorName);
      if (!layer) continue;
      if (!colorName.isEmpty()) {
        shown += '@';
        continue;
      }
      for (int c = 32; c < 127; ++c) {
        const CImage* glyph = font->getImage(c);
        if (glyph && glyph->getFirstLayer() == layer) {
          shown += char(c);
          break;
        }
      }
    }
    return shown;
  }
  /// Chooses item index of a popup's list by a press and a release on it, as a click does.
  static void choosePopupItem(CTextView* list, int index) {
    ASSERT_TRUE(list);
    ASSERT_LT(index, list->getWrapper()->getParagraphCount());
    CEventParams params;
    params[CString("x")] = 3.0;
    params[CString("y")] = list->getWrapper()->getParagraph(index)->lines[0].top + 2;
    for (const char* event : {"mouse-move", "mouse-press", "mouse-release"})
      ASSERT_FALSE(list->runEvent(CString(event), params)) << event;
  }
  /// Element 0 of an audio parameter's current values.
  double audioValue(const char* fullName) const {
    CAudioParamSync sync(controller->getCollector()->getParam(fullName), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }
};

}  // namespace qen::test
