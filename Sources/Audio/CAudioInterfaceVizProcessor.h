#pragma once
// The interface-side receiver of the audio side's visualisation messages; the visualisation
// exchange implements it and the audio client forwards to it.
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Called by the audio client on the interface thread, while a message of the audio side runs.
class CAudioInterfaceVizProcessor : public CCheckedObject {
 public:
  virtual ~CAudioInterfaceVizProcessor() = default;

  /// "start-viz": processing started.
  virtual void startViz() = 0;
  /// "stop-viz": processing stopped.
  virtual void stopViz() = 0;
  /// "clear-client": the shown data is to be cleared.
  virtual void clearViz() = 0;
  /// Reads the body of "viz-data" from reader; a read error is returned.
  virtual CErrorCode onVizData(CInputStream& reader) = 0;
  /// Reads the body of "export-slot-names" from reader; a read error is returned.
  virtual CErrorCode onExportSlotNames(CInputStream& reader) = 0;
};

}  // namespace qen
