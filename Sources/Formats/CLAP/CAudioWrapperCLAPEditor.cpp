/*
 * Gives a CLAP instance its editor: open builds the interface in the host's window with a
 * main-loop lease, onTimer pumps that loop once a main window exists, and main-window size changes
 * become host resize requests.
 */
#include "Formats/CLAP/CAudioWrapperCLAPEditor.h"

#include "Formats/CLAP/CLAPHostMainClock.h"
#include "Platform/CIdleMainLoopDriver.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"

namespace qen {

std::unique_ptr<CAudioWrapperCLAP::CEditorFace> CAudioWrapperCLAPEditor::create(CAudioWrapperCLAP& instance) {
  return std::make_unique<CAudioWrapperCLAPEditor>(instance);
}

CAudioWrapperCLAPEditor::CAudioWrapperCLAPEditor(CAudioWrapperCLAP& instance)
    : instance(instance), editor(instance.getRootObject()) {}

CAudioWrapperCLAPEditor::~CAudioWrapperCLAPEditor() { editor.close(); }

bool CAudioWrapperCLAPEditor::open(unsigned long parent) {
  // The host's timer ticks stand for an LV2 host's idle calls; the loop reads the monotonic
  // clock, or the host's own where it offers one (the tests' host).
  const clap_host_t* host = instance.getHost();
  // A null host or a missing get_extension leaves hostClock null.
  const auto* hostClock = host && host->get_extension
                              ? static_cast<const CLAPHostMainClock*>(host->get_extension(host, CLAPHostMainClockId))
                              : nullptr;
  const CIdleMainLoopDriver::Clock clock = hostClock ? hostClock->now : nullptr;
  // The lease holds a factory, not a driver; the clock pointer is captured by value for the driver
  // it makes later.
  auto lease = std::make_unique<CMainLoopLease>([clock] { return std::make_unique<CIdleMainLoopDriver>(clock); });
  if (!editor.open(reinterpret_cast<void*>(parent), {false, "CLAP"}, std::move(lease))) return false;
  // The size listener is installed only after open succeeds.
  editor.setSizeListener(&onMainWindowSized, this);
  return true;
}

void CAudioWrapperCLAPEditor::onTimer() {
  // Before a main window exists, ticks do nothing.
  if (editor.getMainWindow()) CIdleMainLoopDriver::pumpOnIdle(CMainLoop::getMain());
}

void CAudioWrapperCLAPEditor::onMainWindowSized(void* context, int width, int height) {
  auto* self = static_cast<CAudioWrapperCLAPEditor*>(context);
  const clap_host_gui_t* gui = self->instance.getHostGui();
  // Non-positive sizes are dropped, so the casts never wrap: -1 would become 4294967295.
  if (gui && gui->request_resize && width > 0 && height > 0)
    gui->request_resize(self->instance.getHost(), uint32_t(width), uint32_t(height));
}

}  // namespace qen
