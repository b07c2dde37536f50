#include "Audio/CAudioSharedBanks.h"

#include <mutex>
#include <utility>
#include <vector>

#include "Core/CPtrKeeper.h"

namespace qen {

namespace {

// A loaded bank by the name it was loaded from, kept until the module is unloaded: a host that
// opens and closes instances one after the other (a scan, a session being set up) reads it once.
struct CSharedBank {
  CString name;
  CString bankName;
  std::shared_ptr<const CAudioPresetBank> bank;
};

struct CSharedBankTable {
  std::mutex mutex;
  std::vector<CSharedBank> banks;
};

CSharedBankTable& sharedBankTable() {
  static CSharedBankTable table;
  return table;
}

}  // namespace

CErrorCode CAudioSharedBanks::acquire(const CString& name, const CString& bankName,
                                      std::shared_ptr<const CAudioPresetBank>& bank) {
  bank.reset();
  CSharedBankTable& table = sharedBankTable();
  // Held while a missing bank is read, so that instances opened at once read it once.
  std::lock_guard<std::mutex> lock(table.mutex);
  for (const CSharedBank& entry : table.banks)
    if (entry.name == name && entry.bankName == bankName) {
      bank = entry.bank;
      return {};
    }
  CPtrKeeper<CAudioPresetBank*> loaded(new CAudioPresetBank);
  if (!loaded)
    return QEN_ERR({}, "", "@qenstr_CAudioSharedBanks_acquire_OutOfMemory Unable to allocate the bank '%1'.", name);
  if (auto err = loaded->load(name)) return QEN_ERR(std::move(err), "", "");
  loaded->setName(bankName);
  bank = std::shared_ptr<const CAudioPresetBank>(loaded.detach());
  table.banks.push_back(CSharedBank{name, bankName, bank});
  return {};
}

}  // namespace qen
