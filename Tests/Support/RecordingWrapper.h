#pragma once
// A host binding's instance that records the automation events its wrapper applies, for the
// binding tests.
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioWrapper.h"

namespace qen::test {

/// Binding, a class deriving from CAudioWrapper, recording every automation event it applies.
template <class Binding>
class CRecordingWrapper : public Binding {
 public:
  using Binding::Binding;
  void handleExtEventAutomation(const CAudioWrapper::CExtEvent& event) override {
    events.push_back(event);
    Binding::handleExtEventAutomation(event);
  }
  /// Element 0 of a wrapper parameter's current values.
  double value(const char* fullName) const {
    CAudioParamSync sync(this->getCollector()->getParam(fullName), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }
  std::vector<CAudioWrapper::CExtEvent> events;
};

}  // namespace qen::test
