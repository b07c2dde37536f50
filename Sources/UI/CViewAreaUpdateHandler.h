#pragma once
// The receiver of a view area's layout results: the view that owns the area.
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CRectangle.h"
#include "Core/CString.h"

namespace qen {

/// Told by its view area about new rectangles and asked for its compact size. The base logs
/// the rectangles when debugging is on and needs no compact size; views override both.
class CViewAreaUpdateHandler : public CCheckedObject {
 public:
  CViewAreaUpdateHandler() noexcept = default;
  virtual ~CViewAreaUpdateHandler() = default;

  /// Receives the area's whole rectangle and its visible part (window pixels, interface
  /// thread). The base writes them to the log when debug is set and always succeeds.
  virtual CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip);
  /// Computes the content's size and hands it to the area (setCompactSizeX/Y). The base has
  /// no content and succeeds.
  virtual CErrorCode updateCompactSize();

  /// Whether every rectangle update is written to the log (the view's "debug").
  bool isDebug() const noexcept { return debug; }
  void setDebug(bool on) noexcept { debug = on; }
  /// The name the log line shows (the view's full name).
  const CString& getName() const noexcept { return name; }
  void setName(const CString& newName) { name = newName; }

 private:
  bool debug = false;
  CString name;
};

}  // namespace qen
