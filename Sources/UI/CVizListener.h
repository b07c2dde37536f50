#pragma once
// What an interface view implements to receive visualisation records from the exchange.
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"

namespace qen {

class CAudioVizData;

/// A consumer of visualisation records, called on the interface thread by the exchange. It must
/// not register or unregister listeners during its calls.
class CVizListener : public CCheckedObject {
 public:
  virtual ~CVizListener() = default;

  /// The listener's data stopped coming or was cleared.
  virtual void onClear() = 0;
  /// One record for the listener; the record belongs to the exchange and is valid only during
  /// the call.
  virtual void onData(const CString& vizName, CAudioVizData* record) = 0;
};

}  // namespace qen
