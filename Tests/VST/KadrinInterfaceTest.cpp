// Kadrin's own interface mark-up "UserInterface.xml", built by the editor view over the module's
// shared tree and resources: the objects under "ui" that the rest of the interface relies on,
// their bindings to the audio side and the stored settings, and the main window's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../UI/SurfacePictureSupport.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "EditorTestSupport.h"
#include "KadrinInterfaceSupport.h"
#include "KadrinColorSchemesSupport.h"
#include "UI/CDynamicColorData.h"
#include "Other/CParamInterfaceUni.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CPluginControl.h"
#include "UI/CStdEventBridge.h"
#include "UI/CStateSwitch.h"
#include "UI/CStyle.h"
#include "UI/CUIParam.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CParamGroupController.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CViewArea.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/CValueListAudio.h"
#include "UI/CControlArray.h"
#include "Core/CAttrDoubler.h"
#include "UI/Controls/CSpotlightBase.h"
#include "public.sdk/source/common/memorystream.h"
#include "UI/Controls/CStatusLineController.h"


using namespace Steinberg;

namespace qen::test {
namespace {

// Extends the interface fixture in three ways: global preference writes that are undone after each
// test, lookup of interface objects by full name, and reads of an audio parameter's current value.
class KadrinInterface : public KadrinInterfaceFixture {
 protected:
  /// The mark-up's default of the global preferences these tests write.
  static const char* markupDefault(const std::string& key) {
    // Only the preferences these tests write are listed. setGlobal records the returned value as
    // the one to restore when the store holds nothing for the key.
    if (key == "drag-precision") return "0.8";
    if (key == "tablet-mode") return "false";
    // Any key not named above gets "true". A non-boolean key added to the tests without a line
    // here would therefore be restored as "true".
    return "true";  // "ui-textures", "ui-spotlight", "ui-shadows", "ui-flat-panels", "winpos-store"
  }
  /// Writes a global preference as the settings window would; TearDown writes the value it had
  /// back, so that the process's store leaves the next test its defaults.
  ::testing::AssertionResult setGlobal(const char* key, const char* value) {
    // The prior value is recorded before the write, even when the write then fails, so TearDown
    // restores every key setGlobal was called with.
    written.emplace_back(key, narrow(AppDataGlobal.getString(CString(key), CString(markupDefault(key)))));
    // setString returns an error object on failure. Its lines become the assertion's message, and
    // the recorded prior value still stands for TearDown.
    if (auto err = AppDataGlobal.setString(CString(key), CString(value), nullptr))
      return ::testing::AssertionFailure() << narrow(err->getLines());
    return ::testing::AssertionSuccess();
  }
  void TearDown() override {
    // The fixture's own teardown runs first; the stored preferences are written back after it.
    EditorFixture::TearDown();
    // Restoring in reverse returns a key written twice to its value before the first write. For
    // example, "winpos-store" written "false" then "true" records "true" (its default) and then
    // "false"; the reverse pass writes "false" and finally "true".
    for (auto it = written.rbegin(); it != written.rend(); ++it)
      EXPECT_FALSE(AppDataGlobal.setString(CString(it->first.c_str()), CString(it->second.c_str()), nullptr));
    written.clear();
  }
  CObject* ui(CAudioWrapperVST3Editor* editor, const std::string& name) const {
    // Returns null when no object has the name. Callers either check the result or cast it.
    return editor->getInterfaceRoot()->findObject(CString(name.c_str()));
  }

  /// Element 0 of an audio parameter's current values.
  double audioValue(const char* fullName) const {
    // Reads element (0, 0) through a temporary sync over the collector's parameter, passing -1.0
    // as getElementValue's last argument.
    CAudioParamSync sync(controller->getCollector()->getParam(fullName), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }

  // Pairs of key and prior value, in the order setGlobal wrote them, for TearDown to replay
  // backwards.
  std::vector<std::pair<std::string, std::string>> written;
};

TEST_F(KadrinInterface, BuildsFromTheEmbeddedMarkupWithoutAnyErrorRecord) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  // Any fault text logged while building the interface fails the test. The main window must then
  // be the renderer under "ui.main-window" and be embedded in the host's parent.
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
  ASSERT_TRUE(editor->getMainWindow());
  EXPECT_EQ(editor->getMainWindow()->getFullName(), CString("ui.main-window.window-renderer"));
  EXPECT_TRUE(editor->getMainWindow()->getIsEmbedded());
  // Written only when KADRIN_INTERFACE_PICTURE names a file prefix, as with the fixture's draw.
  writeSurfacePicture(headlessSurface(editor->getMainWindow()), "KADRIN_INTERFACE_PICTURE", "-main");
}

// True when object is a T or derives from one. Null yields false, so a name that finds nothing
// fails its row as well.
template <class T>
bool isA(CObject* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

TEST_F(KadrinInterface, EveryRootObjectIsOfItsClass) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  const struct {
    const char* name;
    // A std::function lets each row hold a different isA instantiation.
    std::function<bool(CObject*)> check;
  } cases[] = {
      {"ui", isA<CStdEventBridge>},
      {"ui.window-shared-data", isA<CWindowSharedData>},
      {"ui.window-shared-data.window-closer", isA<CWindowCloser>},
      {"ui.window-shared-data.window-opener", isA<CWindowOpener>},
      {"ui.interface-client-connector", isA<CParamInterfaceClientConnectorUni>},
      {"ui.interface-client", isA<CAudioInterfaceClient>},
      {"ui.viz-exchange", isA<CVizExchange>},
      {"ui.plugin-control", isA<CPluginControl>},
      {"ui.global-settings", isA<CGlobalSettings>},
      {"ui.style", isA<CStyle>},
      {"ui.global-data.frames-per-second", isA<CSharedAttribute>},
      {"ui.global-data.winpos-store", isA<CSharedAttribute>},
      {"ui.global-data.cs-crosshair", isA<CSharedAttribute>},
      {"ui.global-data.ui-textures", isA<CSharedAttribute>},
      {"ui.local-data.ui-scale", isA<CSharedAttribute>},
      {"ui.palette", isA<CDynamicPalette>},
      {"ui.palette.ui-param-palette", isA<CUIParam>},
      {"ui.palette.Panel", isA<CDynamicColor>},
      {"ui.palette.Panel.RealisticPanelGradient", isA<CDynamicColor>},
      {"ui.palette.SpotlightColor", isA<CDynamicColor>},
      {"ui.color-swatch", isA<CColorSwatch>},
      {"ui.color-swatch-spectrum", isA<CColorSwatch>},
      {"ui.groupsel", isA<CParamGroupSelector>},
      {"ui.groupsel.ui-param-group", isA<CUIParam>},
      {"ui.uicolor-controller", isA<CParamGroupController>},
      {"ui.main-window", isA<CWinDrag>},
      {"ui.main-window.window-renderer", isA<CWindowRenderer>},
  };
  // Each row's name is the object's full path from "ui".
  for (const auto& c : cases) EXPECT_TRUE(c.check(ui(editor, c.name))) << c.name;

  // Each bridge stands for its audio parameter and has its description from the audio side; the
  // channel-group names are parameters this plug-in does not define, so theirs never comes.
  const struct {
    const char* bridge;
    const char* param;
    // Defaults to true. Only the rows naming parameters this plug-in lacks set it to false.
    bool isDefined = true;
  } bridges[] = {
      {"signal-bridge", "plugin.modMain.modKadrinModule.signal"},
      {"period-bridge", "plugin.modMain.modKadrinModule.period"},
      {"duration-bridge", "plugin.modMain.modKadrinModule.duration"},
      {"freq-bridge", "plugin.modMain.modKadrinModule.freq"},
      {"gain-bridge", "plugin.modMain.modKadrinModule.gain"},
      {"variation-bridge", "plugin.modMain.modKadrinModule.variation"},
      {"ab-state-bridge", "plugin.modMain.ab-state"},
      {"host-offline-bridge", "plugin.modMain.host-offline"},
      {"host-latency-change-bridge", "plugin.modMain.host-latency-change"},
      {"groupsel-bridge", "plugin.modMain.groupsel"},
      {"group-names-bridge", "plugin.modMain.io-params.group-names", false},
      {"in-channel-names-bridge", "plugin.modMain.io-params.in-channel-names", false},
      {"uicolor-palette-bridge", "plugin.modMain.uicolor-params.palette"},
      {"uicolor-modename-bridge", "plugin.modMain.uicolor-params.mode-name"},
  };
  for (const auto& b : bridges) {
    auto* bridge = dynamic_cast<CParamBridge*>(ui(editor, std::string("ui.") + b.bridge));
    ASSERT_TRUE(bridge) << b.bridge;
    EXPECT_EQ(narrow(bridge->getStringAttribute("param")), b.param) << b.bridge;
    // The param attribute must name the parameter in every row, while parameter info must be
    // present exactly for the defined ones.
    EXPECT_EQ(bridge->getParamInfo() != nullptr, b.isDefined) << b.bridge;
  }
  // Index 7 of the custom swatch must be named "Custom8" and index 15 of the spectrum swatch
  // "CustomSpec16".
  EXPECT_EQ(narrow(dynamic_cast<CColorSwatch*>(ui(editor, "ui.color-swatch"))->getColor(7)), "Custom8");
  EXPECT_EQ(narrow(dynamic_cast<CColorSwatch*>(ui(editor, "ui.color-swatch-spectrum"))->getColor(15)), "CustomSpec16");
}

TEST_F(KadrinInterface, StoredPreferencesReachTheSettingsTheStyleAndTheMainWindow) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  auto* settings = dynamic_cast<CGlobalSettings*>(ui(editor, "ui.global-settings"));
  auto* style = ui(editor, "ui.style");
  CView* root = editor->getMainWindow()->getRootView();
  ASSERT_TRUE(settings && style && root);
  // The defaults of the stored preferences.
  EXPECT_NEAR(settings->getDragFactor(), 0.0021867, 1e-6);
  EXPECT_EQ(settings->getFramesPerSecond(), 40);
  EXPECT_TRUE(settings->getIsShowKnobLabels());
  EXPECT_EQ(narrow(style->getStringAttribute("panel-color")), "Panel");
  EXPECT_TRUE(root->getBoolAttribute("is-window-position-storing-enabled"));

  // Each write goes through setGlobal, so TearDown puts the prior value back.
  ASSERT_TRUE(setGlobal("drag-precision", "1"));
  ASSERT_TRUE(setGlobal("tablet-mode", "true"));
  ASSERT_TRUE(setGlobal("ui-textures", "false"));
  ASSERT_TRUE(setGlobal("ui-spotlight", "false"));
  ASSERT_TRUE(setGlobal("ui-shadows", "false"));
  ASSERT_TRUE(setGlobal("winpos-store", "false"));
  // Lets the stored changes reach the objects bound to them before those objects are read.
  runLoop.pumpAll();
  // At drag-precision 1 the factor becomes exactly 0.001.
  EXPECT_NEAR(settings->getDragFactor(), 0.001, 1e-9);
  EXPECT_TRUE(settings->getIsTabletMode());
  // With textures off, the style keeps "Panel" as its panel colour and names
  // RealisticPanelGradient as the gradient.
  EXPECT_EQ(narrow(style->getStringAttribute("panel-color")), "Panel") << "flat panels without textures";
  EXPECT_EQ(narrow(style->getStringAttribute("panel-gradient-color")), "RealisticPanelGradient");
  // Spotlight off hides the global light overlay; shadows off hide the title bar's shadow.
  EXPECT_TRUE(ui(editor, "ui.main-window.overlay-global-light")->getBoolAttribute("is-hidden"));
  EXPECT_TRUE(ui(editor, "ui.main-window.title-bar.shadow")->getBoolAttribute("is-hidden"));
  EXPECT_FALSE(root->getBoolAttribute("is-window-position-storing-enabled"));

  // Switching the preferences back on must undo each effect. winpos-store is now written a second
  // time, which the reverse restore in TearDown handles.
  ASSERT_TRUE(setGlobal("winpos-store", "true"));
  ASSERT_TRUE(setGlobal("ui-spotlight", "true"));
  ASSERT_TRUE(setGlobal("ui-shadows", "true"));
  runLoop.pumpAll();
  EXPECT_TRUE(root->getBoolAttribute("is-window-position-storing-enabled"));
  EXPECT_FALSE(ui(editor, "ui.main-window.overlay-global-light")->getBoolAttribute("is-hidden"));
  EXPECT_FALSE(ui(editor, "ui.main-window.title-bar.shadow")->getBoolAttribute("is-hidden"));
  // The log of all these writes, both off and on, must hold no fault line.
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, ThePalettesPanelColourDrawsTheFrame) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  // Textures and the light off, so that the panel shows its own colour.
  ASSERT_TRUE(setGlobal("ui-textures", "false"));
  ASSERT_TRUE(setGlobal("ui-spotlight", "false"));
  // Flat panels on as well, along with textures and light off.
  ASSERT_TRUE(setGlobal("ui-flat-panels", "true"));
  runLoop.pumpAll();
  auto* panel = dynamic_cast<CDynamicColor*>(ui(editor, "ui.palette.Panel"));
  ASSERT_TRUE(panel);
  const CMemorySurface& surface = headlessSurface(editor->getMainWindow());
  // Each redraw makes the whole root view draw and runs ten 30 ms pumps before sampling one pixel
  // of the headless surface.
  const auto redraw = [&] {
    editor->getMainWindow()->getRootView()->redrawAll();
    for (int i = 0; i < 10; ++i) runLoop.pump(30);
    return surface.getPixel(223, 156);  // below the knobs
  };
  // Kept so the mark-up's tone can be put back at the end.
  const CString original = panel->getStringAttribute("tone");
  for (const char* tone : {"c03020", "2040c0"}) {
    // setAttribute returns an error object on failure, so false means the tone was accepted.
    ASSERT_FALSE(panel->setAttribute("tone", tone, true)) << tone;
    const std::uint32_t pixel = redraw();
    // The pixel holds red, green and blue in its low 24 bits: 0x00AABBCC gives r 0xAA, g 0xBB and
    // b 0xCC. The shifts bind before the masks.
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    // The palette colour at position 0.0 must carry a colour table, which shows it was computed
    // for the new tone.
    const CColor* colour = panel->getColor(0.0);
    ASSERT_TRUE(colour && colour->getTable()) << tone;
    int pr = 0, pg = 0, pb = 0;
    colour->getRGB(pr, pg, pb, 255);
    // The panel's fill shade of the palette colour: the same hue, whichever shade the frame takes.
    if (std::string(tone) == "c03020") {
      EXPECT_GT(r, g + 20) << tone;
      EXPECT_GT(r, b + 20) << tone;
      EXPECT_GT(pr, pg);
    } else {
      EXPECT_GT(b, r + 20) << tone;
      EXPECT_GT(b, g + 10) << tone;
      EXPECT_GT(pb, pr);
    }
  }
  // The picture shows the last tone set.
  writeSurfacePicture(surface, "KADRIN_INTERFACE_PICTURE", "-blue-panel");
  // The palette caches what it computed when the interface goes: leave the mark-up's tone there.
  ASSERT_FALSE(panel->setAttribute("tone", original, true));
}

/// The bytes a stream writer collected.
template <class Write>
Bytes streamBytes(Write write) {
  // CWriteSeqBuffer is created with 4096 and grows as the writer needs.
  CWriteSeqBuffer stream(4096);
  write(stream);
  CByteBuffer bytes;
  // moveToBuffer returns an error on failure; a failed move is reported here.
  EXPECT_FALSE(stream.moveToBuffer(bytes));
  // Two writers' outputs are compared byte for byte through this.
  return bytesOf(bytes);
}

TEST_F(KadrinInterface, WithNoUserSettingsTheInterfaceOpensInTheGrayScheme) {
  // The fixture's settings stores are fresh: the instance takes the embedded defaults.
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  // Both the palette and its Panel colour must be found.
  auto* palette = dynamic_cast<CDynamicPalette*>(ui(editor, "ui.palette"));
  auto* panel = dynamic_cast<CDynamicColor*>(ui(editor, "ui.palette.Panel"));
  ASSERT_TRUE(palette && panel);
  const CColor* colour = panel->getColor(0.0);
  ASSERT_TRUE(colour && colour->getTable()) << "computed as the editor opens";
  // A pointer comparison: findColor must return the very object Panel computed.
  EXPECT_EQ(palette->findColor("Panel", 0.0), colour);
  // The Gray scheme is the embedded local-store record of the palette, read raw.
  const Bytes gray = embeddedPayload("AppDataLocal_uicolor-palette", CompressedDataTag::AppDataRaw);
  const std::vector<SchemeEntry> scheme = readSchemeRecord(gray);
  ASSERT_TRUE(findEntry(scheme, "Panel"));
  // Panel's tone attribute, parsed from hex, must equal the Gray record's Panel entry.
  EXPECT_EQ(CColor::convertHexToColor(panel->getStringAttribute("tone")), findEntry(scheme, "Panel")->tone);
  // Writing the whole scheme must reproduce the embedded record exactly, so every editable colour
  // matches it and not just Panel.
  EXPECT_EQ(streamBytes([&](COutputStream& out) { EXPECT_FALSE(palette->writeScheme(out)); }), gray)
      << "every editable colour holds the Gray scheme's settings";
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, TheEmbeddedPaletteCacheEqualsWhatThePaletteComputes) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  auto* palette = dynamic_cast<CDynamicPalette*>(ui(editor, "ui.palette"));
  ASSERT_TRUE(palette);
  const Bytes cache = embeddedPayload("AppDataLocal_ui-palette-cache", CompressedDataTag::AppDataRaw);
  CDynamicPalette embedded;
  // The cache is read into a separate palette so the editor's palette is left untouched.
  CMemoryReader reader(cache.data(), int(cache.size()));
  ASSERT_FALSE(embedded.readCache(reader));
  // The editor's palette may also hold records an older cache of the test folder brought along:
  // its own colours are what counts.
  std::vector<std::string> names, embeddedNames;
  // For each colour of the editor's palette, the cache must hold an entry of the same name whose
  // serialized data equals what the editor computed.
  const auto& colours = palette->getColorsByName();
  for (auto it = colours.begin(); it != colours.end(); ++it) {
    const std::string name = narrow(it.key());
    names.push_back(name);
    const CDynamicColorData* computed = it.value()->getColorData();
    auto stored = embedded.getColorDataByName().find(it.key());
    ASSERT_NE(stored, embedded.getColorDataByName().end()) << name;
    // Both sides must carry data before their streams are compared.
    ASSERT_TRUE(computed && stored.value().get()) << name;
    EXPECT_EQ(streamBytes([&](COutputStream& out) { EXPECT_FALSE(computed->writeToStream(out)); }),
              streamBytes([&](COutputStream& out) { EXPECT_FALSE(stored.value()->writeToStream(out)); }))
        << name;
  }
  // Names come from the cache in its own order. The comparison below needs the same names in the
  // same order as the editor's palette.
  for (auto it = embedded.getColorDataByName().begin(); it != embedded.getColorDataByName().end(); ++it)
    embeddedNames.push_back(narrow(it.key()));
  EXPECT_EQ(embeddedNames, names) << "the cache holds this interface's colours and no others";
  // More than 40 colours are required, so an empty or truncated cache fails even when both lists
  // match.
  EXPECT_GT(names.size(), 40u);
}

/// The five knobs of the main window: their names, captions and audio parameters.
const struct {
  // Rows for the knob-building test. Each name forms the view "ui.main-window.knob-<name>" and the
  // bridge "ui.<name>-bridge".
  const char* name;
  const char* caption;
  const char* param;
} Knobs[] = {{"period", "Period", "plugin.modMain.modKadrinModule.period"},
             {"duration", "Duration", "plugin.modMain.modKadrinModule.duration"},
             {"freq", "Freq", "plugin.modMain.modKadrinModule.freq"},
             {"gain", "Gain", "plugin.modMain.modKadrinModule.gain"},
             {"variation", "Variation", "plugin.modMain.modKadrinModule.variation"}};

TEST_F(KadrinInterface, EveryKnobIsBuiltWithItsCaptionScaleReadOutAndController) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  for (const auto& k : Knobs) {
    const std::string view = std::string("ui.main-window.knob-") + k.name;
    EXPECT_TRUE(isA<CView>(ui(editor, view))) << k.name;
    EXPECT_EQ(narrow(ui(editor, view + ".caption")->getStringAttribute("title")), k.caption);
    EXPECT_TRUE(isA<CKnob>(ui(editor, view + ".knob-base"))) << k.name;
    EXPECT_TRUE(isA<CKnobLabels>(ui(editor, view + ".knob-base.knob-labels"))) << k.name;
    // Every knob has the same layout: a caption and a readout beside the knob base. Under the base
    // sit labels with a scale, a ui-param and its controller.
    EXPECT_TRUE(isA<CValueListAudio>(ui(editor, view + ".knob-base.knob-labels.scale"))) << k.name;
    EXPECT_TRUE(isA<CUIParam>(ui(editor, view + ".knob-base.ui-param"))) << k.name;
    EXPECT_TRUE(isA<CUIParamController>(ui(editor, view + ".knob-base.ui-param-controller"))) << k.name;
    EXPECT_TRUE(isA<CReadOut>(ui(editor, view + ".readout"))) << k.name;
    // The ui-param's bridge attribute ties the knob to its bridge, for example "ui.freq-bridge"
    // for the freq knob.
    EXPECT_EQ(narrow(ui(editor, view + ".knob-base.ui-param")->getStringAttribute("bridge")),
              std::string("ui.") + k.name + "-bridge");
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The first line a text view shows.
std::string shownText(CObject* object) {
  // Returns "" for an object that is not a text view, has no wrapper or has no paragraphs. A
  // missing readout therefore compares unequal to any expected text.
  auto* view = dynamic_cast<CTextView*>(object);
  if (!view || !view->getWrapper() || view->getWrapper()->getParagraphCount() == 0) return "";
  // Only paragraph 0 is read; later lines are ignored.
  return narrow(view->getWrapper()->getParagraph(0)->text);
}

TEST_F(KadrinInterface, AKnobDragReachesTheAudioSideAndItsReadOutAndADoubleClickResetsIt) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CObject* readout = ui(editor, "ui.main-window.knob-freq.readout");
  auto* knob = dynamic_cast<CView*>(ui(editor, "ui.main-window.knob-freq.knob-base"));
  ASSERT_TRUE(readout && knob);
  const char* freq = "plugin.modMain.modKadrinModule.freq";
  const double start = audioValue(freq);
  const std::string startText = shownText(readout);
  // At its default, the freq readout shows 440.
  EXPECT_EQ(startText, "440");

  // The knob's centre.
  const CRectangle area = knob->getLastTotalArea();
  // x is at the middle and y at 45% of the knob's height, a little above its centre.
  const int x = int(area.x + area.width / 2), y = int(area.y + area.height * 0.45);
  // dragUp moves 32 pixels upwards in eight 4-pixel steps with the left button held.
  dragUp(x, y);
  runLoop.pumpAll();
  EXPECT_GT(audioValue(freq), start) << "dragged up";
  EXPECT_NE(shownText(readout), startText);

  // The 2000 jump keeps the next presses from joining the drag's release. pointerAt then adds 40
  // per event, so after time T the presses fall at T+2040 and T+2120 and the releases at T+2080
  // and T+2160.
  pointerTime += 2000;
  for (int i = 0; i < 2; ++i) {
    pointerAt(x, y, 1, true);
    pointerAt(x, y, 1, false);
  }
  runLoop.pumpAll();
  // The value must be exactly the one before the drag.
  EXPECT_DOUBLE_EQ(audioValue(freq), start) << "a double click resets to the default";
  EXPECT_EQ(shownText(readout), startText);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, TheABButtonAndItsCopyReachTheRegistry) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  auto* ab = dynamic_cast<CButtonAB*>(ui(editor, "ui.main-window.title-bar.button-ab"));
  ASSERT_TRUE(ab);
  EXPECT_TRUE(isA<CButton>(ui(editor, "ui.main-window.title-bar.ab-copy")));
  EXPECT_EQ(narrow(ab->getStringAttribute("hint")), "Swap between plug-in's A and B states.");
  const auto title = [&](const char* name) {
    return narrow(ui(editor, std::string("ui.main-window.title-bar.") + name)->getStringAttribute("title"));
  };
  // Titles carry mark-up: the live state's letter is wrapped in [B] tags, and ab-copy shows an
  // arrow image from the live state to the other.
  EXPECT_EQ(title("button-ab.labels.a"), "[B]A[/B]");
  EXPECT_EQ(title("button-ab.labels.b"), "B");
  EXPECT_EQ(title("ab-copy"), "A[IMG=is.button#ArrowRight:Action]B");

  const char* period = "plugin.modMain.modKadrinModule.period";
  // Parameter id 1 is the period, whose value is read back below.
  ASSERT_EQ(controller->setParamNormalized(1, 0.25), kResultOk);
  runLoop.pumpAll();
  // A's period at the moment of copying, which B should later hold.
  const double copied = audioValue(period);
  // The copy button puts A's current state into B.
  clickOn("ui.main-window.title-bar.ab-copy");
  ASSERT_EQ(controller->setParamNormalized(1, 0.75), kResultOk);
  runLoop.pumpAll();
  const double editedA = audioValue(period);
  // A must now differ from B, so the swap shows which state is live.
  ASSERT_NE(editedA, copied);
  // Swapping to B loads the copy. The bold marks move to B and the arrow turns to point from B to
  // A.
  clickOn("ui.main-window.title-bar.button-ab");
  EXPECT_EQ(audioValue(period), copied) << "state B holds the copy";
  EXPECT_FALSE(ab->getIsStateA());
  EXPECT_EQ(title("button-ab.labels.b"), "[B]B[/B]");
  EXPECT_EQ(title("ab-copy"), "B[IMG=is.button#ArrowRight:Action]A");
  // Swapping back restores A with its edited period.
  clickOn("ui.main-window.title-bar.button-ab");
  EXPECT_EQ(audioValue(period), editedA) << "and state A comes back";
  EXPECT_TRUE(ab->getIsStateA());
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The interface fixture with the window scale as a test parameter. Each TEST_P runs once for every
// value of the instantiation at the end.
class KadrinInterfaceScale : public KadrinInterface, public ::testing::WithParamInterface<double> {};

TEST_P(KadrinInterfaceScale, TheMainWindowOpensAtItsSizeInsideTheHostsWindow) {
  const double scale = GetParam();
  // openEditor stores the scale in LocalSettings before starting the module, so the window is
  // built at that scale.
  CAudioWrapperVST3Editor* editor = openEditor(scale);
  ASSERT_TRUE(editor);
  const CPlatformWindow* window = editor->getMainWindow()->getPlatformWindow();
  ASSERT_TRUE(window);
  // The platform window's parent must be the very handle openEditor attached the editor to.
  EXPECT_EQ(window->getParent(), reinterpret_cast<void*>(std::uintptr_t(0x400001)));
  // The 446 by 163 size is scaled and rounded half away from zero. At 1.25 that is 557.5 → 558 by
  // 203.75 → 204; at 0.8 it is 356.8 → 357 by 130.4 → 130.
  EXPECT_EQ(window->getWidth(), int(std::lround(446 * scale)));
  EXPECT_EQ(window->getHeight(), int(std::lround(163 * scale)));
  ViewRect size;
  // The size the editor reports to the host must equal the platform window's size.
  ASSERT_EQ(editor->getSize(&size), kResultTrue);
  EXPECT_EQ(size.getWidth(), window->getWidth());
  EXPECT_EQ(size.getHeight(), window->getHeight());
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, UndoInTheHistoryRestoresAKnob) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(isA<CHistory>(ui(editor, "ui.main-window.title-bar.history")));
  const char* gain = "plugin.modMain.modKadrinModule.gain";
  const double start = audioValue(gain);
  const CPoint centre = centreOf("ui.main-window.knob-gain.knob-base");
  const int x = int(centre.x), y = int(centre.y);
  // One drag of the gain knob makes one history step.
  dragUp(x, y);
  // The time jump keeps the coming click apart from the drag's release.
  pointerTime += 2000;
  runLoop.pumpAll();
  const double dragged = audioValue(gain);
  ASSERT_NE(dragged, start);
  // Undo must give back exactly the start value, and redo exactly the dragged one.
  clickOn("ui.main-window.title-bar.history.button-undo");
  EXPECT_DOUBLE_EQ(audioValue(gain), start);
  clickOn("ui.main-window.title-bar.history.button-redo");
  EXPECT_DOUBLE_EQ(audioValue(gain), dragged);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// A session opening: the host loads the stored state before the user touched anything, and a
// musician's first Ctrl+Z must not take the session's sound away. A host preset the user
// chooses later is one undoable step.
TEST_F(KadrinInterface, AStateTheHostLoadsBeforeAnyUserChangeStartsTheUndoHistory) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  const char* gain = "plugin.modMain.modKadrinModule.gain";
  const char* period = "plugin.modMain.modKadrinModule.period";
  // Sets gain (parameter id 4), copies the controller's whole state into a new stream and rewinds
  // it for reading.
  auto stateWithGain = [&](double value) {
    EXPECT_EQ(controller->setParamNormalized(4, value), kResultOk);
    runLoop.pumpAll();
    // owned adopts the new stream's reference without adding one, so the IPtr is its only holder.
    Steinberg::IPtr<Steinberg::MemoryStream> state = Steinberg::owned(new Steinberg::MemoryStream);
    EXPECT_EQ(controller->getState(state), kResultOk);
    Steinberg::int64 position = 0;
    state->seek(0, Steinberg::IBStream::kIBSeekSet, &position);
    return state;
  };
  // Rewinds before every load, since a stream already read stands at its end. This matters because
  // the session is loaded twice.
  auto load = [&](Steinberg::IPtr<Steinberg::MemoryStream> state) {
    Steinberg::int64 position = 0;
    state->seek(0, Steinberg::IBStream::kIBSeekSet, &position);
    EXPECT_EQ(controller->setState(state), kResultOk);
    runLoop.pumpAll();
  };
  auto historyNames = [&] {
    // The controller's interface object must be the undo history. A failed cast fails the test and
    // yields an empty list.
    auto* history = dynamic_cast<CAudioParamUndo*>(controller->getInterfaceObject());
    EXPECT_TRUE(history);
    CStructArray<CString, 32> names;
    int position = -1;
    // position receives the history's current place but is not checked here.
    if (history) history->getUndoHistory(names, position);
    std::vector<std::string> shown;
    for (int i = 0; i < names.getItemCount(); ++i) shown.push_back(narrow(names[i]));
    return shown;
  };
  // Three states are taken in turn: the session at 0.3, a host preset at 0.6, and 0.9 left live so
  // that every load below changes the gain.
  Steinberg::IPtr<Steinberg::MemoryStream> session = stateWithGain(0.3);
  const double sessionGain = audioValue(gain);
  Steinberg::IPtr<Steinberg::MemoryStream> hostPreset = stateWithGain(0.6);
  const double presetGain = audioValue(gain);
  stateWithGain(0.9);

  // Twice, as some hosts load a session's state.
  load(session);
  load(session);
  ASSERT_DOUBLE_EQ(audioValue(gain), sessionGain);
  // After two loads and no user change, the history holds only its start entry.
  EXPECT_EQ(historyNames(), std::vector<std::string>{CAudioParamUndo::HistoryStartName});
  clickOn("ui.main-window.title-bar.history.button-undo");
  // With only the start entry, undo must leave the session's gain in place.
  EXPECT_DOUBLE_EQ(audioValue(gain), sessionGain) << "nothing to undo before the session's state";

  const CPoint centre = centreOf("ui.main-window.knob-period.knob-base");
  dragUp(int(centre.x), int(centre.y));
  pointerTime += 2000;
  runLoop.pumpAll();
  // The period after the drag, to check that undoing the preset leaves it.
  const double dragged = audioValue(period);
  load(hostPreset);
  ASSERT_DOUBLE_EQ(audioValue(gain), presetGain);
  // Three entries: the start, the drag and the host's preset.
  EXPECT_EQ(historyNames().size(), 3u) << "the drag and the host's preset";
  clickOn("ui.main-window.title-bar.history.button-undo");
  EXPECT_DOUBLE_EQ(audioValue(gain), sessionGain) << "the host's preset is undone";
  // A single undo removes only the preset: gain returns to the session's value while the period
  // keeps the drag.
  EXPECT_DOUBLE_EQ(audioValue(period), dragged);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, TheOfflineFrameShowsWhileTheHostRendersOffline) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(isA<CStateSwitch>(ui(editor, "ui.main-window.title-bar.frame-offline-view-switch")));
  EXPECT_TRUE(isA<CStateSwitch>(ui(editor, "ui.main-window.title-bar.frame-latency-view-switch")));
  auto* frame = dynamic_cast<CView*>(ui(editor, "ui.main-window.title-bar.frame-offline-view.frame"));
  auto* latency = dynamic_cast<CView*>(ui(editor, "ui.main-window.title-bar.frame-latency-view.frame-latency"));
  ASSERT_TRUE(frame && latency);
  // Both frames start hidden. The latency frame stays hidden throughout, as checked after the
  // loop.
  EXPECT_FALSE(frame->getViewArea()->getIsVisible());
  EXPECT_FALSE(latency->getViewArea()->getIsVisible());
  // Offline first and then realtime, so the frame is seen to appear and then go again.
  for (const auto& [mode, shown] : std::vector<std::pair<int32, bool>>{{Vst::kOffline, true}, {Vst::kRealtime, false}}) {
    // The fields in order: process mode, 32-bit samples, at most 64 samples per block, 44100 Hz.
    Vst::ProcessSetup setup{mode, Vst::kSample32, 64, 44100.0};
    ASSERT_EQ(controller->setupProcessing(setup), kResultOk);
    runLoop.pumpAll();
    // The host-offline parameter follows the mode: 1 while offline, 0 in realtime.
    EXPECT_EQ(audioValue("plugin.modMain.host-offline"), shown ? 1.0 : 0.0);
    EXPECT_EQ(frame->getViewArea()->getIsVisible(), shown) << mode;
    // The picture is taken only in the offline pass, after ten 30 ms pumps.
    if (!shown) continue;
    for (int i = 0; i < 10; ++i) runLoop.pump(30);
    writeSurfacePicture(headlessSurface(editor->getMainWindow()), "KADRIN_INTERFACE_PICTURE", "-offline");
  }
  EXPECT_FALSE(latency->getViewArea()->getIsVisible());
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, TheHintsButtonShowsTheStatusLineWithTheHintUnderTheMouse) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  CObject* window = ui(editor, "ui.main-window");
  // The main window names the tag of its error message window.
  EXPECT_EQ(narrow(window->getStringAttribute("win-error-message-tag")), "ui:win-error-message");
  EXPECT_TRUE(isA<CAttrDoubler>(ui(editor, "ui.main-window.title-bar.button-hints.attr-doubler")));
  auto* status = dynamic_cast<CView*>(ui(editor, "ui.main-window.window-status"));
  CObject* text = ui(editor, "ui.main-window.window-status.frame.text");
  ASSERT_TRUE(status && isA<CStatusLineController>(ui(editor, "ui.main-window.window-status.frame")) &&
              isA<CTextView>(text));
  // The status line is hidden before the first click.
  EXPECT_FALSE(status->getViewArea()->getIsVisible()) << "hints start off";

  // Three clicks starting from off give on, off, on. Each click must set the main window's
  // is-show-hints and the status line's visibility together, ending with hints on.
  for (const bool on : {true, false, true}) {
    clickOn("ui.main-window.title-bar.button-hints");
    EXPECT_EQ(window->getBoolAttribute("is-show-hints"), on);
    EXPECT_EQ(status->getViewArea()->getIsVisible(), on);
  }
  const CPoint knob = centreOf("ui.main-window.knob-gain.knob-base");
  // Moving the pointer over the gain knob with hints on puts its hint into the first paragraph of
  // the status text.
  pointerAt(int(knob.x), int(knob.y), 0, false);
  runLoop.pumpAll();
  EXPECT_EQ(shownText(text), "Gain: drag up or down to change, double-click to reset.");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, TheStatusLineMovesToTheOtherEdgeWhenTheMouseEntersIt) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  auto* line = dynamic_cast<CStatusLineController*>(ui(editor, "ui.main-window.window-status.frame"));
  ASSERT_TRUE(line);
  clickOn("ui.main-window.title-bar.button-hints");
  const CPoint knob = centreOf("ui.main-window.knob-gain.knob-base");
  // The line starts at the bottom edge.
  EXPECT_EQ(narrow(line->getStringAttribute("placement")), "bottom");
  // The centre is taken while the line is at the bottom, for comparison after it moves.
  const CPoint onBottom = centreOf("ui.main-window.window-status.frame");
  pointerAt(int(onBottom.x), int(onBottom.y), 0, false);
  // Ten 30 ms pumps let the move take place before the placement is read.
  for (int i = 0; i < 10; ++i) runLoop.pump(30);
  EXPECT_EQ(narrow(line->getStringAttribute("placement")), "top");
  // The pointer leaves for the knob first, so the next move counts as a new entry into the line.
  pointerAt(int(knob.x), int(knob.y), 0, false);
  runLoop.pumpAll();
  const CPoint onTop = centreOf("ui.main-window.window-status.frame");
  // At the top the line's centre lies higher, with a smaller y.
  EXPECT_LT(onTop.y, onBottom.y);
  writeSurfacePicture(headlessSurface(editor->getMainWindow()), "KADRIN_INTERFACE_PICTURE", "-hints");
  // Entering the line again at its top position sends it back to the bottom.
  pointerAt(int(onTop.x), int(onTop.y), 0, false);
  for (int i = 0; i < 10; ++i) runLoop.pump(30);
  EXPECT_EQ(narrow(line->getStringAttribute("placement")), "bottom") << "and back on the next entry";
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, EveryMainPanelCarriesTheGlobalSpotlight) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  // The main window, its title bar and all five knob panels.
  for (const char* panel : {"main-window", "main-window.title-bar", "main-window.knob-period", "main-window.knob-duration",
                            "main-window.knob-freq", "main-window.knob-gain", "main-window.knob-variation"}) {
    CObject* light = ui(editor, std::string("ui.") + panel + ".overlay-global-light");
    EXPECT_TRUE(isA<CSpotlightBase>(light)) << panel;
    // A missing overlay is already reported by the check above; it is skipped so its attributes
    // are not read.
    if (!light) continue;
    EXPECT_EQ(narrow(light->getStringAttribute("color")), "SpotlightColor") << panel;
    // Every overlay must use SpotlightColor and have is-click-through set.
    EXPECT_TRUE(light->getBoolAttribute("is-click-through")) << panel;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinInterface, TheSignalSelectorShowsTheSignalAndAChoiceSetsIt) {
  CAudioWrapperVST3Editor* editor = openEditor();
  ASSERT_TRUE(editor);
  auto* selector = dynamic_cast<CControlArray*>(ui(editor, "ui.main-window.title-bar.param-value-selector"));
  ASSERT_TRUE(selector);
  EXPECT_TRUE(isA<CUIParam>(ui(editor, "ui.main-window.title-bar.param-value-selector.ui-param-values")));
  EXPECT_TRUE(isA<CValueListAudio>(ui(editor, "ui.main-window.title-bar.param-value-selector.values")));
  // The selector holds exactly one item, whose button shows the current choice.
  ASSERT_EQ(selector->getObjectCount(), 1);
  CView* item = selector->getObject(0);
  const char* signal = "plugin.modMain.modKadrinModule.signal";
  // The signal starts at 0, which the item and its button show as "Beep".
  EXPECT_EQ(audioValue(signal), 0.0);
  EXPECT_EQ(narrow(item->getStringAttribute("object-value-title")), "Beep");
  EXPECT_EQ(narrow(item->findObject(CString(".button"))->getStringAttribute("title")), "Beep");

  // Index 2 and then 1: each choice differs from the value before it, so every pass shows a
  // change.
  for (const auto& [index, title] : std::vector<std::pair<int, std::string>>{{2, "Mute"}, {1, "Noise"}}) {
    CEventParams params;
    // The popup-result event carries the item's full name as its source and the chosen index.
    params[CString("source")].assignOptimal(item->getFullName());
    params[CString("index")] = index;
    ASSERT_FALSE(selector->runEvent(CString("popup-result"), params));
    runLoop.pumpAll();
    // The signal takes the index as its value, and the item's title follows it.
    EXPECT_EQ(audioValue(signal), double(index)) << title;
    EXPECT_EQ(narrow(item->getStringAttribute("object-value-title")), title);
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The size of an image: the bounding box of its layers.
CRectangle imageBox(const CImage& image) {
  // The union of all layer rectangles. With no layers the box stays as a default CRectangle.
  CRectangle box;
  for (int i = 0; i < image.getLayerCount(); ++i) {
    const CImageLayerData& data = image.getLayer(i)->getData();
    // expandBy grows the box to include each layer's rectangle.
    box.expandBy(CRectangle(data.x, data.y, data.width, data.height));
  }
  return box;
}

/// Calls visit on view and every view below it.
void forEachView(CView* view, const std::function<void(CView*)>& visit) {
  // Pre-order and depth first: a view is visited before its children.
  visit(view);
  // Children that are not views are skipped, together with anything below them.
  for (int i = 0; i < view->getChilds().getItemCount(); ++i)
    if (auto* child = dynamic_cast<CView*>(view->getChilds()[i].get())) forEachView(child, visit);
}

TEST_P(KadrinInterfaceScale, EveryVisibleViewLiesInsideTheWindowAndEveryImageFitsItsView) {
  const double scale = GetParam();
  CAudioWrapperVST3Editor* editor = openEditor(scale);
  ASSERT_TRUE(editor);
  CView* root = editor->getMainWindow()->getRootView();
  ASSERT_TRUE(root);
  // The window at this scale, unrounded, for example 557.5 by 203.75 at 1.25. The half-pixel
  // tolerance below covers the rounding.
  const CRectangle window(0, 0, 446 * scale, 163 * scale);
  int checked = 0, images = 0;
  forEachView(root, [&](CView* view) {
    const CViewArea* area = view->getViewArea();
    // Views hidden by their area or by the is-hidden attribute are not checked, nor are empty ones
    // below.
    if (!area || !area->getIsVisible() || view->getBoolAttribute("is-hidden")) return;
    const CRectangle total = view->getLastTotalArea();
    if (total.isEmpty()) return;
    ++checked;
    const std::string name = narrow(view->getFullName());
    // Each edge may pass the window's edge by at most half a pixel.
    EXPECT_GE(total.x, window.x - 0.5) << name;
    EXPECT_GE(total.y, window.y - 0.5) << name;
    EXPECT_LE(total.right(), window.right() + 0.5) << name;
    EXPECT_LE(total.bottom(), window.bottom() + 0.5) << name;
    // Tiled textures and the frame stretch to their view; every other image, taken at the
    // window's scale, must fit it.
    if (!view->getImageSet() || view->getBoolAttribute("is-tiling-x") || view == root) return;
    // Takes the view's image through getImageNoContext(0, true). Views without one are not
    // counted.
    const CImage* image = view->getImageNoContext(0, true);
    if (!image) return;
    ++images;
    const CRectangle box = imageBox(*image);
    // An image's box may exceed its view by at most one pixel in each direction.
    EXPECT_LE(box.width, total.width + 1) << name << " image " << narrow(CString(box));
    EXPECT_LE(box.height, total.height + 1) << name << " image " << narrow(CString(box));
  });
  // Lower bounds, so a walk that reaches almost nothing cannot pass.
  EXPECT_GT(checked, 20);
  EXPECT_GE(images, 10) << "the knobs and their scales";
  // The suffix is the scale in percent: 1.25 gives "-scale-125" and 0.8 gives "-scale-80".
  writeSurfacePicture(headlessSurface(editor->getMainWindow()), "KADRIN_INTERFACE_PICTURE",
                      ("-scale-" + std::to_string(int(std::lround(scale * 100)))).c_str());
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scales, KadrinInterfaceScale, ::testing::Values(0.8, 1.0, 1.25, 1.5, 2.5));

}  // namespace
}  // namespace qen::test
