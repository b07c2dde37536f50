#include "UI/CFileDialog.h"

#include "Core/InitOrder.h"

namespace qen {

__attribute__((init_priority(InitOrder::Subsystems))) CFileDialog FileDialog;

CErrorCode CFileDialog::init(const CString&) { return {}; }

}  // namespace qen
