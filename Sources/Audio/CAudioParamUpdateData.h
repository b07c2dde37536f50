#pragma once
// The update a parameter sends through its collector after each change.
#include "Core/CUpdateData.h"

namespace qen {

class CAudioParamSync;
struct CAudioParamChangeData;

/// Sender: the change's source; filter: the parameter's (listeners attach with the parameter
/// as key). Delivered synchronously while the parameter is locked through sync.
struct CAudioParamUpdateData : CUpdateData {
  /// The change just applied.
  const CAudioParamChangeData* change = nullptr;
  /// The sender's lock scope on the parameter; listeners join it.
  CAudioParamSync* sync = nullptr;
};

}  // namespace qen
