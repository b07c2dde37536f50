#pragma once
// Texts crossing between a host and a VST3 plug-in: the plug-in's UTF-16 strings (titles,
// units, value texts) and the framework's strings and UTF-8.
#include <string>

#include "Core/CString.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace qen {

/// The framework's texts as the host gives them to and takes them from a plug-in.
class CHostText {
 public:
  /// The zero-terminated UTF-16 text; a lone surrogate becomes U+FFFD. Null gives "".
  static CString fromHost(const Steinberg::Vst::TChar* text);
  /// Writes text as zero-terminated UTF-16 into a buffer of size units (code points above
  /// U+FFFF as surrogate pairs); a longer text is cut before a whole code point.
  static void toHost(const CString& text, Steinberg::Vst::TChar* buffer, int size);
  /// The UTF-8 of text.
  static std::string utf8(const CString& text);
  /// The text of UTF-8 bytes.
  static CString fromUTF8(const std::string& text);
  /// text with its ASCII letters in lower case, for names matched in any case.
  static std::string lowered(std::string text);
};

}  // namespace qen
