/*
 * Hosts are made only through create, so each lives in a shared pointer; that is what lets post
 * capture a weak reference, so a step queued before the host is freed or destroyed finds nothing
 * and does nothing. Both the posted steps and the chooser's answer run under a CFPUState guard.
 */
#include "UI/CFileDialogHost.h"

#include <utility>

#include "Core/CFPUState.h"
#include "Platform/CMainLoop.h"
#include "UI/CFileDialog.h"

namespace qen {

std::shared_ptr<CFileDialogHost> CFileDialogHost::create(CFileDialog& manager) {
  return std::make_shared<CFileDialogHost>(manager);
}

CFileDialogHost::~CFileDialogHost() = default;

void CFileDialogHost::postQenEventOpen(int id) {
  post(
      [](CFileDialogHost& host, int dialog) {
        if (auto err = host.manager.handleEvent(dialog)) err->echoLines();
      },
      id);
}

void CFileDialogHost::postQenEventClose(int id) {
  post([](CFileDialogHost& host, int dialog) { host.manager.handleClose(dialog); }, id);
}

void CFileDialogHost::post(void (*step)(CFileDialogHost& host, int id), int id) {
  CMainLoop::getMain().post([weak = weak_from_this(), step, id] {
    const std::shared_ptr<CFileDialogHost> host = weak.lock();
    // A host still held by another owner after destroyQenFileDialog skips the step as well.
    if (!host || host->destroyed) return;
    const CFPUState guard;
    step(*host, id);
  });
}

void CFileDialogHost::choose(const CFileChooser::CRequest& request, CFileChooser::CDone done) {
  // The answer comes from the main loop, into framework code.
  CFileChooser::CDone guarded = [done = std::move(done)](CFileChooser::COutcome outcome, const std::string& path) {
    const CFPUState guard;
    done(outcome, path);
  };
  // Assigning destroys any chooser this host made earlier before keeping the new one.
  chooser = CFileChooser::create();
  // Done is still called, with Unavailable and an empty path, so the caller gets its answer
  // without a chooser.
  if (!chooser) return guarded(CFileChooser::COutcome::Unavailable, std::string());
  chooser->choose(request, std::move(guarded));
}

void CFileDialogHost::destroyQenFileDialog() {
  destroyed = true;
  chooser.reset();
}

}  // namespace qen
