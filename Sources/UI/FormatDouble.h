#pragma once
// Writing one number through a printf-style format taken from the mark-up, with the format
// checked first so that a format meant for other arguments can never read any.
#include "Core/CString.h"

namespace qen {

/// True when format holds exactly one conversion of a double ("%" with optional flags "-+ #0",
/// width and ".precision" digits, an optional "l", then one of "aAeEfFgG") and otherwise only
/// plain characters and "%%". A wide text is no such format.
bool isOneDoubleFormat(const CString& format) noexcept;

/// The value written through format (printf rules, at most 127 characters; wide code points cut
/// to 8 bits); the empty text when format is not a format of one double (see isOneDoubleFormat).
CString formatDouble(const CString& format, double value);

}  // namespace qen
