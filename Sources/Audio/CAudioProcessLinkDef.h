#pragma once
// A link of a container process ("audio:process-link"): which source process and port feed
// which destination process and port, under which link state value, unless a bypass state
// suppresses it.
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qen {

/// One link definition among the children of a container's definition. Read once by init,
/// read only afterwards. The name "*" stands for the container itself: as source its input
/// port srcPort, as destination its output.
class CAudioProcessLinkDef : public CObject {
 public:
  /// Creator of "audio:process-link": a link that always exists and names nothing yet.
  static CObject* create();

  CAudioProcessLinkDef() = default;
  ~CAudioProcessLinkDef() override = default;

  /// Reads "src", "dst", "state-id" and "bypass-state-id"; fails on a missing or malformed
  /// end point and on a state id below -1.
  CErrorCode init() override;

  /// -1: the link always exists; k: it exists while some link state of the container is k.
  int getStateId() const noexcept { return stateId; }
  /// The link is bypassed while any bypass state with one of these ids is enabled.
  const CArray<int, 32>& getBypassStateIds() const noexcept { return bypassStateIds; }
  /// The source process's child name, or "*".
  const CString& getSrcName() const noexcept { return srcName; }
  /// The source's output page, or the container's input port for "*"; never negative.
  int getSrcPort() const noexcept { return srcPort; }
  /// The destination process's child name, or "*".
  const CString& getDstName() const noexcept { return dstName; }
  /// The destination's input port; never negative.
  int getDstPort() const noexcept { return dstPort; }

 private:
  // Splits an end point "name" or "name/port" of attribute attrName into name and port.
  CErrorCode parseEndpoint(const char* attrName, const char* portError, const char* nameError, CString& name,
                           std::int32_t& port) const;

  std::int32_t stateId = -1;
  CArray<int, 32> bypassStateIds;
  CString srcName;
  std::int32_t srcPort = 0;
  CString dstName;
  std::int32_t dstPort = 0;
};

}  // namespace qen
