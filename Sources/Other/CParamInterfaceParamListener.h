#pragma once
// What an interface object implements to follow one audio parameter through the
// interface-side client.
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

struct CAudioParamChangeData;

/// Receives the description and the value changes of one subscribed parameter, on the
/// interface thread. Calls may arrive from inside the request that subscribed.
class CParamInterfaceParamListener : public CCheckedObject {
 public:
  virtual ~CParamInterfaceParamListener() = default;

  /// Reads the description part of an "update-param-info" message from stream (the has-
  /// description flag and, when it is set, the stored description) and keeps what it needs.
  /// An error ends the message's handling and is returned to the delivery.
  virtual CErrorCode onParamInfoChange(CInputStream& stream) = 0;
  /// One change of the parameter's values; the record and its values are valid only during
  /// the call.
  virtual void onParamChange(const CAudioParamChangeData& change) = 0;
};

}  // namespace qen
