#pragma once
// The plug-in's editor as an LV2 host sees it: an X11 UI that, given the host's X window and the
// plug-in instance in the same process (instance access), builds the same interface the VST3 view
// builds, runs the main loop on the host's idle calls, and hands the user's edits to the host as
// port writes inside touch gestures.
#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "Audio/CHeldEditGestures.h"
#include "Formats/LV2/CAudioWrapperLV2.h"
#include "Core/CArray.h"
#include "Core/CHostHeldCount.h"
#include "UI/Editor/CPluginEditorInterface.h"

namespace qen {

/// One LV2 UI of one plug-in instance. The host calls every function of it on its UI thread,
/// which becomes the interface's main thread. The instance should outlive the UI (LV2 instance
/// access); when the host frees it first, the UI is detached: its interface closes, idle tells
/// the host so, port events and writes are dropped, and cleanup only frees the UI.
class CAudioWrapperLV2Editor final : private CHostHeldCount, public CAudioWrapperLV2::CEditorLink {
 public:
  /// The UI's descriptor (its URI: CAudioWrapperLV2::uiUriOf the plug-in's); null for another
  /// index or before the plug-in's descriptor can be made.
  static const LV2UI_Descriptor* getDescriptor(std::uint32_t index);

  /// A closed UI of instance that writes ports through write with controller; touch and resize
  /// are the host's features (null when not offered).
  CAudioWrapperLV2Editor(CAudioWrapperLV2& instance, LV2UI_Write_Function write, LV2UI_Controller controller,
                         const LV2UI_Touch* touch, const LV2UI_Resize* resize);
  /// Releases every touch still open, closes the interface and leaves the instance (when it
  /// still has one).
  ~CAudioWrapperLV2Editor() override;
  CAudioWrapperLV2Editor(const CAudioWrapperLV2Editor&) = delete;
  CAudioWrapperLV2Editor& operator=(const CAudioWrapperLV2Editor&) = delete;

  /// Builds the interface inside the host's X window parent, tells the host its fixed size and
  /// listens to the instance's edits; false, nothing kept, when it cannot (see
  /// CPluginEditorInterface::open).
  bool open(void* parent);
  /// The host's content scale factor (ui:scaleFactor), before open: the interface opens at the
  /// user's interface scale times it. False, nothing kept, for one that is not a finite positive
  /// number.
  bool setHostScale(double factor) noexcept { return editor.setHostScale(factor); }
  /// The X window of the interface's main window, the UI's widget; 0 while closed.
  std::uintptr_t getWindowId() const noexcept;

  /// The host tells of a control port's value (format 0, one float): the knob of its parameter
  /// shows it, unless that control is touched (held by the user or by a change of this UI's not
  /// processed yet) or it is the value this UI wrote last; for the value the instance took from
  /// its port the knob shows the instance's own. The instance never takes it: its value comes
  /// from the port when it runs, and the knob follows the instance's next change as ever.
  void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
  /// One round of the interface's main loop, counted by the instance as a turn of the host's GUI
  /// loop (see CAudioWrapperLV2PortWrites); non-zero once the interface closed its window
  /// itself.
  int idle();

  // --- the instance's edits meant for the host (main thread) ---
  /// Written to the parameter's port; outside an open gesture inside one of its own, held until
  /// the instance has processed a block with the value (at most 250 ms), as the VST3 form does.
  /// The instance is told of the write first: if the host keeps its port, the instance and with
  /// it this interface go back to the port's value (see CAudioWrapperLV2PortWrites).
  void onAutomationValue(int index, double value) override;
  /// A gesture of the parameter's port opens (closing a held one first) or closes (touch, when
  /// the host offers it); its last close is held as a change made in one step.
  void onParamEdit(int index, bool begin) override;
  /// Nothing: LV2 hosts have no program list of the plug-in's.
  void onProgramChange() override {}
  /// Releases every touch, held or open, and closes the interface while the instance is still
  /// whole; from then on this UI has no instance.
  void onInstanceFreed() override;

  /// The interface this UI shows.
  const CPluginEditorInterface& getInterface() const noexcept { return editor; }

 private:
  // Writes the port value of automation value value of parameter index, noted by the instance.
  void writePort(int index, double value);
  // Tells the host that the port of parameter index is touched or released.
  void touchPort(int index, bool grabbed);
  // Releases the touch of every gesture still open (the UI goes while a drag holds a control).
  void endOpenGestures();
  // Tells the host the main window's size through ui:resize.
  void reportSize(int width, int height);
  static void onMainWindowSized(void* editor, int width, int height);

  // Null once the host freed the instance.
  CAudioWrapperLV2* instance;
  LV2UI_Write_Function write;
  LV2UI_Controller controller;
  const LV2UI_Touch* touch;
  const LV2UI_Resize* resize;
  CPluginEditorInterface editor;
  CHeldEditGestures heldGestures;
  bool isAttached = false;
  // Per host-automation parameter: the gestures open, and the port value written or told last.
  CArray<int, 32> openGestures;
  CArray<float, 32> portValues;
};

}  // namespace qen
