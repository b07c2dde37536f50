#pragma once
// A file chooser that tests answer themselves, installed with CFileChooser::setFactory.
#include <memory>
#include <string>

#include "Platform/CFileChooser.h"

namespace qen::test {

/// A chooser the test answers: the newest one made waits in Waiting.
class CAnsweredChooser final : public CFileChooser {
 public:
  CAnsweredChooser() { Waiting = this; }
  ~CAnsweredChooser() override {
    if (Waiting == this) Waiting = nullptr;
  }
  static std::unique_ptr<CFileChooser> make() { return std::make_unique<CAnsweredChooser>(); }
  void choose(const CRequest& asked, CDone whenDone) override {
    request = asked;
    done = std::move(whenDone);
  }
  /// Answers the waiting chooser; false when none waits.
  static bool answer(COutcome outcome, const std::string& path = {}) {
    if (!Waiting || !Waiting->done) return false;
    CDone call = std::move(Waiting->done);
    call(outcome, path);
    return true;
  }

  static inline CAnsweredChooser* Waiting = nullptr;
  CRequest request;
  CDone done;
};

}  // namespace qen::test
