#pragma once
// Reading a shared-bank item: the list of user banks that preset managers write into a
// settings store ("alst" block: an int32 bank count, then that many bank records).
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorCode.h"
#include "Core/CStructArray.h"

namespace qen {

class CAppData;

/// Reads the item key of store (its file again with reread, else the store's copy when it has
/// one) into banks. An item that is absent or holds no data leaves banks as they are and
/// isRead false. Otherwise banks is emptied and each bank is appended before it is read, so a
/// damaged record ends the read with its error and leaves the banks read before it (and the
/// one that failed); isRead is then true. The error comes back as the bank record made it: the
/// callers add their own location lines, which name the files of their classes.
CErrorCode loadSharedBankList(CAppData& store, const CString& key, bool reread, CStructArray<CAudioPresetBank, 32>& banks,
                              bool& isRead);

}  // namespace qen
