#pragma once
// Factory banks read once per module and shared by the instances that name them.
#include <memory>

#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorCode.h"
#include "Core/CString.h"

namespace qen {

/// The module's loaded factory banks: every master registry names the same bank, and the
/// banks are never changed after loading, so one copy serves all instances. A bank is read
/// when it is first asked for and kept until the module is unloaded; a bank that could not be
/// read is tried again at the next request.
/// Any thread; the banks handed out are read-only and safe to read on several threads.
class CAudioSharedBanks {
 public:
  /// The bank of the "abnk" block at the start of the embedded resource or file name, renamed
  /// bankName: the one already loaded so, else read now. On failure bank is left empty (null)
  /// and the load's error is returned.
  static CErrorCode acquire(const CString& name, const CString& bankName,
                            std::shared_ptr<const CAudioPresetBank>& bank);
};

}  // namespace qen
