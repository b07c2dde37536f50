#include "Formats/LV2/CAudioWrapperLV2Editor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <lv2/instance-access/instance-access.h>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Formats/LV2/CAudioWrapperLV2Ports.h"
#include "Core/CBuffer.h"
#include "Core/CFPUState.h"
#include "Platform/CIdleMainLoopDriver.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"
#include "Platform/X11/CX11Window.h"
#include "UI/CWindowRenderer.h"

namespace qen {

namespace {

CByteBuffer DescriptorUri;
LV2UI_Descriptor Descriptor{};
bool DescriptorMade = false;

CAudioWrapperLV2Editor* editorOf(LV2UI_Handle handle) { return static_cast<CAudioWrapperLV2Editor*>(handle); }

LV2UI_Handle uiInstantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  CFPUState guard;
  void* parent = CAudioWrapperLV2::featureData(features, LV2_UI__parent);
  auto* instance = static_cast<CAudioWrapperLV2*>(CAudioWrapperLV2::featureData(features, LV2_INSTANCE_ACCESS_URI));
  if (!parent || !instance || !write || !widget) {
    QEN_ERR({}, getFullName(),
            "@qenstr_CAudioWrapperLV2Editor_instantiate_NoFeature The host gave no parent window, no instance access "
            "or no write function: the editor cannot open.")
        ->echoLines();
    return nullptr;
  }
  auto editor = std::make_unique<CAudioWrapperLV2Editor>(
      *instance, write, controller,
      static_cast<const LV2UI_Touch*>(CAudioWrapperLV2::featureData(features, LV2_UI__touch)),
      static_cast<const LV2UI_Resize*>(CAudioWrapperLV2::featureData(features, LV2_UI__resize)));
  if (!editor->open(parent)) return nullptr;
  *widget = reinterpret_cast<LV2UI_Widget>(editor->getWindowId());
  return editor.release();
}

void uiCleanup(LV2UI_Handle handle) {
  CFPUState guard;
  delete editorOf(handle);
}

void uiPortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  CFPUState guard;
  editorOf(handle)->portEvent(port, size, format, buffer);
}

int uiIdle(LV2UI_Handle handle) {
  CFPUState guard;
  return editorOf(handle)->idle();
}

const LV2UI_Idle_Interface IdleInterface{&uiIdle};

const void* uiExtensionData(const char* uri) {
  if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &IdleInterface;
  return nullptr;
}

}  // namespace

const LV2UI_Descriptor* CAudioWrapperLV2Editor::getDescriptor(std::uint32_t index) {
  if (index != 0) return nullptr;
  if (!DescriptorMade) {
    const LV2_Descriptor* plugin = CAudioWrapperLV2::getDescriptor(0);
    if (!plugin) return nullptr;
    CAudioWrapperLV2::uiUriOf(CString(plugin->URI)).convertToUTF8(DescriptorUri);
    Descriptor.URI = reinterpret_cast<const char*>(DescriptorUri.getData());
    Descriptor.instantiate = &uiInstantiate;
    Descriptor.cleanup = &uiCleanup;
    Descriptor.port_event = &uiPortEvent;
    Descriptor.extension_data = &uiExtensionData;
    DescriptorMade = true;
  }
  return &Descriptor;
}

CAudioWrapperLV2Editor::CAudioWrapperLV2Editor(CAudioWrapperLV2& instance, LV2UI_Write_Function write,
                                               LV2UI_Controller controller, const LV2UI_Touch* touch,
                                               const LV2UI_Resize* resize)
    : instance(instance),
      write(write),
      controller(controller),
      touch(touch && touch->touch ? touch : nullptr),
      resize(resize && resize->ui_resize ? resize : nullptr),
      editor(instance.getRootObject()),
      heldGestures(instance.getBlockCounter(), [this](int index) { touchPort(index, true); },
                   [this](int index) { touchPort(index, false); }) {}

CAudioWrapperLV2Editor::~CAudioWrapperLV2Editor() {
  if (isLinked) {
    // Another UI of the instance that came later keeps its link.
    CAudioWrapperLV2::CEditorLink* current = instance.setEditorLink(nullptr);
    if (current != this) instance.setEditorLink(current);
  }
  // The host still hears this UI until cleanup returns: no touch is left open.
  heldGestures.releaseAll();
  // The interface goes with every window of it, then its display, then the idle main loop.
  editor.close();
}

bool CAudioWrapperLV2Editor::open(void* parent) {
  const CAudioExtParamList* list = instance.getExtParamList();
  const int count = list ? list->getCount() : 0;
  openGestures.setItemCount(count);
  portValues.setItemCount(count);
  for (int i = 0; i < count; ++i) {
    openGestures[i] = 0;
    portValues[i] = std::numeric_limits<float>::quiet_NaN();
  }
  auto lease = std::make_unique<CMainLoopLease>([] { return std::make_unique<CIdleMainLoopDriver>(); });
  if (!editor.open(parent, {false, "LV2"}, std::move(lease))) return false;
  instance.setEditorLink(this);
  isLinked = true;
  editor.setSizeListener(&onMainWindowSized, this);
  int width = 0, height = 0;
  if (editor.getWindowSize(width, height)) reportSize(width, height);
  return true;
}

std::uintptr_t CAudioWrapperLV2Editor::getWindowId() const noexcept {
  CWindowRenderer* mainWindow = editor.getMainWindow();
  const auto* window = mainWindow ? dynamic_cast<const CX11Window*>(mainWindow->getPlatformWindow()) : nullptr;
  return window ? std::uintptr_t(window->getWindowId()) : 0;
}

void CAudioWrapperLV2Editor::onMainWindowSized(void* editor, int width, int height) {
  static_cast<CAudioWrapperLV2Editor*>(editor)->reportSize(width, height);
}

void CAudioWrapperLV2Editor::reportSize(int width, int height) {
  if (resize && width > 0 && height > 0) resize->ui_resize(resize->handle, width, height);
}

void CAudioWrapperLV2Editor::portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                                       const void* buffer) {
  if (format != 0 || size != sizeof(float) || !buffer || port < CAudioWrapperLV2Ports::FirstControl) return;
  const int index = int(port - CAudioWrapperLV2Ports::FirstControl);
  CAudioExtParamList* list = instance.getExtParamList();
  if (!list || index >= list->getCount() || index >= portValues.getItemCount()) return;
  float value;
  std::memcpy(&value, buffer, sizeof value);
  // The control is touched: the host hears this UI until the gesture ends.
  if (std::isnan(value) || openGestures[index] > 0 || heldGestures.isHeld(index)) return;
  // What this UI wrote coming back, or a value the instance took from its port already.
  if (value == portValues[index] || value == instance.getSeenPortValue(index)) return;
  portValues[index] = value;
  CAudioExtParam& param = *(*list)[index];
  param.setAutomationValueFromHost(
      CAudioWrapperLV2Ports::automationValueOf(param, CAudioWrapperLV2Ports::isBypass(param), value));
}

int CAudioWrapperLV2Editor::idle() {
  if (!editor.getMainWindow()) return 1;
  CIdleMainLoopDriver::pumpOnIdle(CMainLoop::getMain());
  // The pump may have released a main window that closed itself: look it up again.
  const CWindowRenderer* mainWindow = editor.getMainWindow();
  return !mainWindow || mainWindow->getIsWindowClosed() ? 1 : 0;
}

void CAudioWrapperLV2Editor::onAutomationValue(int index, double value) {
  if (index < 0 || index >= openGestures.getItemCount()) return;
  // Hosts record automation by gestures: a change the interface made outside one (a reset, A/B,
  // undo, a preset) gets a gesture of its own, held until a block has processed it, so a host
  // that writes touch automation block by block sees the control touched.
  if (openGestures[index] == 0) heldGestures.change(index);
  writePort(index, value);
}

void CAudioWrapperLV2Editor::onParamEdit(int index, bool begin) {
  if (index < 0 || index >= openGestures.getItemCount()) return;
  if (begin) {
    heldGestures.release(index);
    ++openGestures[index];
  } else if (openGestures[index] > 0) {
    --openGestures[index];
  }
  touchPort(index, begin);
}

void CAudioWrapperLV2Editor::touchPort(int index, bool grabbed) {
  if (touch) touch->touch(touch->handle, CAudioWrapperLV2Ports::controlPort(index), grabbed);
}

void CAudioWrapperLV2Editor::writePort(int index, double value) {
  CAudioExtParamList* list = instance.getExtParamList();
  if (!list || index >= list->getCount()) return;
  const float portValue = float(CAudioWrapperLV2Ports::portValueOf(*(*list)[index], value));
  portValues[index] = portValue;
  write(controller, CAudioWrapperLV2Ports::controlPort(index), sizeof portValue, 0, &portValue);
}

}  // namespace qen
