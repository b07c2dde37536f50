#include "Core/CClipboard.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/CBuffer.h"
#include "Platform/Pasteboard.h"

namespace qen {

CPasteboard* CClipboard::theClipboard = nullptr;

namespace {

// Every 16-bit unit (machine byte order) becomes one character; the text turns wide only when a
// unit needs it. Surrogate pairs are kept as two characters.
void decodeUTF16(std::vector<unsigned char> const& data, CString& text) {
  const int count = int(data.size() / 2);
  bool wide = false;
  for (int i = 0; i < count && !wide; ++i) {
    std::uint16_t unit;
    std::memcpy(&unit, data.data() + 2 * i, 2);
    wide = unit > 255;
  }
  if (wide) text.forceWideCharNoCheck();
  text.setLength(count, false);
  for (int i = 0; i < count; ++i) {
    std::uint16_t unit;
    std::memcpy(&unit, data.data() + 2 * i, 2);
    if (wide)
      text.wideData()[i] = unit;
    else
      text.narrowData()[i] = static_cast<unsigned char>(unit);
  }
}

// The text as UTF-8 without terminator; a zero character ends the text.
std::vector<unsigned char> textAsUTF8(CString const& text) {
  CByteBuffer utf8;
  text.convertToUTF8(utf8);
  const auto* bytes = utf8.getData();
  const std::size_t size = utf8.getCapacity() > 0 ? std::strlen(reinterpret_cast<char const*>(bytes)) : 0;
  return std::vector<unsigned char>(bytes, bytes + size);
}

}  // namespace

void CClipboard::init() {
  if (!theClipboard) theClipboard = &CPasteboard::general();
}

void CClipboard::getText(CString& text) {
  text.assign("", 0);
  init();
  if (!theClipboard) return;
  theClipboard->synchronize();
  getStoredText(text);
}

bool CClipboard::getStoredText(CString& text) {
  text.assign("", 0);
  CPasteboardFlavor flavor;
  if (!findTextFlavor(flavor)) return false;
  std::vector<unsigned char> const& data = flavor.data;
  if (pasteboardTypeConformsTo(flavor.type, kPasteboardTypeUTF16Text))
    decodeUTF16(data, text);
  else if (pasteboardTypeConformsTo(flavor.type, kPasteboardTypeUTF8Text))
    text.assignUTF8(data.data(), int(data.size()));
  else
    text.assign(reinterpret_cast<char const*>(data.data()), int(data.size()));
  return true;
}

bool CClipboard::getStoredUTF8(std::vector<unsigned char>& bytes) {
  CPasteboardFlavor flavor;
  if (!findTextFlavor(flavor)) {
    bytes.clear();
    return false;
  }
  // Well-formed UTF-8 is what decoding and encoding it again would give: no copy through a text.
  if (pasteboardTypeConformsTo(flavor.type, kPasteboardTypeUTF8Text) &&
      isValidUTF8(flavor.data.data(), int(flavor.data.size()))) {
    bytes = std::move(flavor.data);
    return true;
  }
  CString text;
  getStoredText(text);
  bytes = textAsUTF8(text);
  return true;
}

bool CClipboard::findTextFlavor(CPasteboardFlavor& found) {
  init();
  if (!theClipboard) return false;
  const int itemCount = theClipboard->getItemCount();
  std::vector<CPasteboardFlavor> flavors;
  for (int index = 1; index <= itemCount; ++index) {
    if (!theClipboard->copyItemFlavors(index, flavors)) continue;
    // The first text flavour in the writer's order wins; its kind only decides the decoding.
    for (CPasteboardFlavor& flavor : flavors) {
      if (pasteboardTypeConformsTo(flavor.type, kPasteboardTypePlainText)) {
        found = std::move(flavor);
        return true;
      }
    }
  }
  return false;
}

void CClipboard::setText(CString const& text) {
  init();
  if (!theClipboard) return;
  theClipboard->clear();
  const std::vector<unsigned char> utf8 = textAsUTF8(text);
  theClipboard->putItemFlavor(1, kPasteboardTypeUTF8Text, utf8.data(), utf8.size());
}

}  // namespace qen
