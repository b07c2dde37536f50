#include "Formats/LV2/CAudioWrapperLV2Editor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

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

// The host's ui:scaleFactor among its options (a float); 0 without one.
double hostScaleFactor(const LV2_Feature* const* features) {
  const auto* options = static_cast<const LV2_Options_Option*>(CAudioWrapperLV2::featureData(features, LV2_OPTIONS__options));
  auto* map = static_cast<LV2_URID_Map*>(CAudioWrapperLV2::featureData(features, LV2_URID__map));
  if (!options || !map || !map->map) return 0.0;
  const LV2_URID scaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
  const LV2_URID atomFloat = map->map(map->handle, LV2_ATOM__Float);
  for (const LV2_Options_Option* option = options; option->key || option->value; ++option)
    if (option->key == scaleFactor && option->type == atomFloat && option->size == sizeof(float) && option->value)
      return *static_cast<const float*>(option->value);
  return 0.0;
}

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
  // A host that passes on an instance it freed already, or a handle of another plug-in.
  if (!CAudioWrapperLV2::isLiveInstance(instance)) {
    QEN_ERR({}, getFullName(),
            "@qenstr_CAudioWrapperLV2Editor_instantiate_NoInstance The host's instance is no open instance of this "
            "plug-in: the editor cannot open.")
        ->echoLines();
    return nullptr;
  }
  auto editor = std::make_unique<CAudioWrapperLV2Editor>(
      *instance, write, controller,
      static_cast<const LV2UI_Touch*>(CAudioWrapperLV2::featureData(features, LV2_UI__touch)),
      static_cast<const LV2UI_Resize*>(CAudioWrapperLV2::featureData(features, LV2_UI__resize)));
  // The host's content scale, as a VST3 host gives it before the view is attached; a factor
  // that is not a finite positive number leaves the desktop's.
  const double factor = hostScaleFactor(features);
  if (factor != 0.0) (void)editor->setHostScale(factor);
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
    : instance(&instance),
      write(write),
      controller(controller),
      touch(touch && touch->touch ? touch : nullptr),
      resize(resize && resize->ui_resize ? resize : nullptr),
      editor(instance.getRootObject()),
      heldGestures(instance.getBlockCounter(), [this](int index) { touchPort(index, true); },
                   [this](int index) { touchPort(index, false); }) {}

CAudioWrapperLV2Editor::~CAudioWrapperLV2Editor() {
  // The host still hears this UI until cleanup returns: no touch is left open, a drag's included
  // (its release cannot come any more).
  endOpenGestures();
  if (instance && isAttached) instance->detachEditor(*this);
  heldGestures.releaseAll();
  // The interface goes with every window of it, then its display, then the idle main loop.
  editor.close();
}

void CAudioWrapperLV2Editor::onInstanceFreed() {
  // The host frees the instance before this UI (a hasty close or a crash of its own): the
  // interface tree stands on the instance's, so it goes now; the host learns of it at the next
  // idle call and cleans up a UI that touches nothing of the instance's any more.
  isAttached = false;
  endOpenGestures();
  heldGestures.releaseAll();
  editor.close();
  instance = nullptr;
}

void CAudioWrapperLV2Editor::endOpenGestures() {
  for (int i = 0; i < openGestures.getItemCount(); ++i) {
    if (openGestures[i] == 0) continue;
    openGestures[i] = 0;
    touchPort(i, false);
  }
}

bool CAudioWrapperLV2Editor::open(void* parent) {
  const CAudioExtParamList* list = instance->getExtParamList();
  const int count = list ? list->getCount() : 0;
  openGestures.setItemCount(count);
  portValues.setItemCount(count);
  for (int i = 0; i < count; ++i) {
    openGestures[i] = 0;
    portValues[i] = std::numeric_limits<float>::quiet_NaN();
  }
  auto lease = std::make_unique<CMainLoopLease>([] { return std::make_unique<CIdleMainLoopDriver>(); });
  if (!editor.open(parent, {false, "LV2"}, std::move(lease))) return false;
  instance->attachEditor(*this);
  isAttached = true;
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
  if (!instance || format != 0 || size != sizeof(float) || !buffer || port < CAudioWrapperLV2Ports::FirstControl)
    return;
  const int index = int(port - CAudioWrapperLV2Ports::FirstControl);
  CAudioExtParamList* list = instance->getExtParamList();
  if (!list || index >= list->getCount() || index >= portValues.getItemCount()) return;
  float value;
  std::memcpy(&value, buffer, sizeof value);
  // The control is touched: the host hears this UI until the gesture ends.
  if (std::isnan(value) || openGestures[index] > 0 || heldGestures.isHeld(index)) return;
  // What this UI wrote coming back.
  if (value == portValues[index]) return;
  portValues[index] = value;
  CAudioExtParam& param = *(*list)[index];
  // The instance takes its values from its input ports alone: the host's word is only shown.
  // The value its port holds, once taken, may since have given way to a state or an edit of
  // the instance's own: the instance's value is shown then.
  const double shown = value == instance->getSeenPortValue(index)
                           ? param.getLastAutomationValue()
                           : CAudioWrapperLV2Ports::automationValueOf(CAudioWrapperLV2Ports::conversionOf(param), value);
  editor.showHostValue(param, shown);
}

int CAudioWrapperLV2Editor::idle() {
  if (!editor.getMainWindow()) return 1;
  // Counted before the pump, whose edits may write ports: the host's turn after them comes next.
  if (isAttached) instance->noteEditorTurn(*this);
  CIdleMainLoopDriver::pumpOnIdle(CMainLoop::getMain());
  // The pump may have released a main window that closed itself: look it up again.
  const CWindowRenderer* mainWindow = editor.getMainWindow();
  return !mainWindow || mainWindow->getIsWindowClosed() ? 1 : 0;
}

void CAudioWrapperLV2Editor::onAutomationValue(int index, double value) {
  if (!instance || index < 0 || index >= openGestures.getItemCount()) return;
  // Hosts record automation by gestures: a change the interface made outside one (a reset, A/B,
  // undo, a preset) gets a gesture of its own, held until a block has processed it, so a host
  // that writes touch automation block by block sees the control touched.
  if (openGestures[index] == 0) heldGestures.change(index);
  writePort(index, value);
}

void CAudioWrapperLV2Editor::onParamEdit(int index, bool begin) {
  if (!instance || index < 0 || index >= openGestures.getItemCount()) return;
  if (begin) {
    heldGestures.release(index);
    ++openGestures[index];
  } else if (openGestures[index] > 0 && --openGestures[index] == 0) {
    // Held as a change made in one step, so a host writing touch automation sees it.
    heldGestures.hold(index);
    return;
  }
  touchPort(index, begin);
}

void CAudioWrapperLV2Editor::touchPort(int index, bool grabbed) {
  if (instance) instance->noteEditorTouch(index, grabbed);
  if (touch) touch->touch(touch->handle, CAudioWrapperLV2Ports::controlPort(index), grabbed);
}

void CAudioWrapperLV2Editor::writePort(int index, double value) {
  CAudioExtParamList* list = instance ? instance->getExtParamList() : nullptr;
  if (!list || index >= list->getCount()) return;
  const float portValue = float(CAudioWrapperLV2Ports::portValueOf(*(*list)[index], value));
  portValues[index] = portValue;
  // Noted first: a run that sees the host's port change after the write knows of it.
  instance->noteEditorWrite(index, portValue);
  write(controller, CAudioWrapperLV2Ports::controlPort(index), sizeof portValue, 0, &portValue);
}

}  // namespace qen
