#pragma once
// An object that listens to a text view's events and keeps what it heard, for the interaction,
// sub-list and edit-box tests of the text view.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/CObject.h"
#include "UI/EventParams.h"

namespace qen::test {

/// Listens (with hear) to events of other objects; every event heard is kept with its
/// parameters, under the event's name. Tag "test:listener".
class CTextViewListener : public CObject {
 public:
  static CObject* create() { return new CTextViewListener; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent(handlerOf(Events[0]).c_str(), &_onHeard<0>);
    handlers.regEvent(handlerOf(Events[1]).c_str(), &_onHeard<1>);
    handlers.regEvent(handlerOf(Events[2]).c_str(), &_onHeard<2>);
    handlers.regEvent(handlerOf(Events[3]).c_str(), &_onHeard<3>);
    handlers.regEvent(handlerOf(Events[4]).c_str(), &_onHeard<4>);
  }
  /// Starts listening to event of the object named sender.
  void hear(const std::string& sender, const char* event) {
    listenObject(CString(sender.c_str()), CString(event), CString(handlerOf(event).c_str()));
  }
  /// How often event was heard.
  int count(const std::string& event) const {
    int n = 0;
    for (const auto& entry : heard) n += entry.first == event;
    return n;
  }
  /// The parameters of the last event heard of that name (empty when none).
  CEventParams last(const std::string& event) const {
    for (auto it = heard.rbegin(); it != heard.rend(); ++it)
      if (it->first == event) return it->second;
    return {};
  }

  std::vector<std::pair<std::string, CEventParams>> heard;

 private:
  static constexpr const char* Events[] = {"editbox-text-changed", "paragraph-dbl-clicked", "paragraph-text-changed",
                                           "selected-paragraph-changed", "text-changed"};
  static std::string handlerOf(const char* event) { return std::string("heard-") + event; }
  // The handler of event I.
  template <int I>
  static CErrorCode _onHeard(CObject* object, CEventParams& params) {
    static_cast<CTextViewListener*>(object)->heard.emplace_back(Events[I], params);
    return {};
  }
};

}  // namespace qen::test
