#pragma once
// The plug-in's editor as a CLAP host sees it through the gui extension: the same interface the
// VST3 view and the LV2 UI build, embedded in the host's X window, its main loop run on the
// ticks of the host's timer (timer-support), never on a thread of ours.
#include <memory>

#include "Formats/CLAP/CAudioWrapperCLAP.h"
#include "UI/Editor/CPluginEditorInterface.h"

namespace qen {

/// One editor of one CLAP instance; main thread only. Made by the factory the module installs
/// (CAudioWrapperCLAP::setEditorFactory).
class CAudioWrapperCLAPEditor final : public CAudioWrapperCLAP::CEditorFace {
 public:
  /// The factory the module installs.
  static std::unique_ptr<CAudioWrapperCLAP::CEditorFace> create(CAudioWrapperCLAP& instance);

  explicit CAudioWrapperCLAPEditor(CAudioWrapperCLAP& instance);
  /// Closes the interface with every window of it.
  ~CAudioWrapperCLAPEditor() override;

  /// Builds the interface in parent and asks the host for the main window's size.
  bool open(unsigned long parent) override;
  bool setScale(double scale) override { return editor.setHostScale(scale); }
  bool getSize(int& width, int& height) const override { return editor.getWindowSize(width, height); }
  /// Pumps the main loop, as an idle call of an LV2 host does.
  void onTimer() override;

  /// The interface this editor shows.
  const CPluginEditorInterface& getInterface() const noexcept { return editor; }

 private:
  static void onMainWindowSized(void* editor, int width, int height);

  CAudioWrapperCLAP& instance;
  CPluginEditorInterface editor;
};

}  // namespace qen
