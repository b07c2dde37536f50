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

}  // namespace

void CClipboard::init() {
  if (!theClipboard) theClipboard = &CPasteboard::general();
}

void CClipboard::getText(CString& text) {
  text.assign("", 0);
  init();
  if (!theClipboard) return;
  const int itemCount = theClipboard->getItemCount();
  std::vector<CPasteboardFlavor> flavors;
  for (int index = 1; index <= itemCount; ++index) {
    if (!theClipboard->copyItemFlavors(index, flavors)) continue;
    // The first text flavour in the writer's order wins; its kind only decides the decoding.
    for (CPasteboardFlavor const& flavor : flavors) {
      std::vector<unsigned char> const& data = flavor.data;
      if (pasteboardTypeConformsTo(flavor.type, kPasteboardTypeUTF16Text)) {
        decodeUTF16(data, text);
      } else if (pasteboardTypeConformsTo(flavor.type, kPasteboardTypeUTF8Text)) {
        text.assignUTF8(data.data(), int(data.size()));
      } else if (pasteboardTypeConformsTo(flavor.type, kPasteboardTypePlainText)) {
        text.assign(reinterpret_cast<char const*>(data.data()), int(data.size()));
      } else {
        continue;
      }
      return;
    }
  }
}

void CClipboard::setText(CString const& text) {
  init();
  if (!theClipboard) return;
  theClipboard->clear();
  CByteBuffer utf8;
  text.convertToUTF8(utf8);
  // A zero character ends the text.
  const int size = utf8.getCapacity() > 0 ? int(std::strlen(reinterpret_cast<char const*>(utf8.getData()))) : 0;
  theClipboard->putItemFlavor(1, kPasteboardTypeUTF8Text, utf8.getData(), std::size_t(size));
}

}  // namespace qen
