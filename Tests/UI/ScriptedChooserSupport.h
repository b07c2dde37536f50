#pragma once
// A file chooser the tests answer, installed with CFileChooser::setFactory.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/CFileChooser.h"

namespace qen::test {

/// A chooser the test answers: the live ones are listed in order of making, and the request
/// of the newest start is kept after its chooser has gone.
class CScriptedChooser final : public CFileChooser {
 public:
  CScriptedChooser() { Live.push_back(this); }
  ~CScriptedChooser() override { Live.erase(std::remove(Live.begin(), Live.end(), this), Live.end()); }
  static std::unique_ptr<CFileChooser> make() { return std::make_unique<CScriptedChooser>(); }
  void choose(const CRequest& asked, CDone whenDone) override {
    request = asked;
    LastRequest = asked;
    done = std::move(whenDone);
    ++Started;
  }
  /// Answers the newest live chooser; false when there is none waiting.
  static bool answer(COutcome outcome, const std::string& path = {}) {
    if (Live.empty() || !Live.back()->done) return false;
    CDone call = std::move(Live.back()->done);
    call(outcome, path);
    return true;
  }

  /// Never destroyed: a chooser that the module's file-dialog manager ends at exit still finds it.
  static inline std::vector<CScriptedChooser*>& Live = *new std::vector<CScriptedChooser*>;
  static inline int Started = 0;
  static inline CRequest LastRequest;
  CRequest request;
  CDone done;
};

/// Installs the scripted chooser for a scope and puts the previous factory back when it ends,
/// also when an assertion leaves the test early.
class CScriptedChooserScope {
 public:
  CScriptedChooserScope() : previous(CFileChooser::setFactory(&CScriptedChooser::make)) {}
  ~CScriptedChooserScope() { CFileChooser::setFactory(previous); }
  CScriptedChooserScope(const CScriptedChooserScope&) = delete;
  CScriptedChooserScope& operator=(const CScriptedChooserScope&) = delete;

 private:
  CFileChooser::CFactory previous;
};

}  // namespace qen::test
