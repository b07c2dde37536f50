/*
 * Implements the attribute value. Every assignment keeps only the bookkeeping bits (isPending,
 * hasSetter), stores one type and sets the has-bit of that form. Every read checks its has-bit
 * first; otherwise it runs Converters[type][wanted] and caches the result by setting the bit. Text
 * lives in a CString placed in a block from CMemoryBlockPoolAllocator and is owned exactly while
 * hasText is set. It shares a union with the Pointer value, so clearing or reusing one touches the
 * other. assignOptimal sends incoming text through assignNonText first and keeps a String only
 * when no narrower type reads back the same.
 */
#include "Core/CAttribute.h"

#include <cstdint>
#include <new>
#include <utility>

#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CNumeric.h"

namespace qen {

namespace {

// The CString is built with placement new in a pool block, so it must be released the way
// deleteString does it: run the destructor, then freemem, never delete.
template <class Source>
CString* newText(Source&& source) {
  void* block = CMemoryBlockPoolAllocator::allocmem(sizeof(CString));
  return new (block) CString(std::forward<Source>(source));
}

// The int whose canonical decimal form (what CString::itos writes: an optional minus, no
// leading zero, no "-0") the text is, read without making that form to compare with.
bool readCanonicalInt(CString const& text, int& value) {
  const int length = text.getLength();
  const bool negative = length > 0 && text[0] == '-';
  const int first = negative ? 1 : 0;
  // Capping the digits at ten keeps magnitude below 10^10 while it accumulates, so the 64-bit sum
  // cannot overflow.
  if (length == first || length - first > 10) return false;
  // Rejects "-0" and leading zeros such as "007", which itos never writes; a lone "0" passes.
  if (text[first] == '0' && (negative || length > 1)) return false;
  std::int64_t magnitude = 0;
  for (int i = first; i < length; ++i) {
    // Unsigned subtraction wraps characters below '0' to huge values, so the single test digit > 9
    // rejects characters on both sides of the digit range.
    const std::uint32_t digit = text[i] - std::uint32_t('0');
    if (digit > 9) return false;
    magnitude = magnitude * 10 + digit;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  // "2147483648" has ten digits and passes the length check but fails here; "-2147483648" is
  // accepted as INT32_MIN.
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = int(signedValue);
  return true;
}

}  // namespace

// A String always carries hasText, because deleteString turns a String without text into Undef. So
// text reads return the owned text and never reach the null String-to-String entry.
const CAttribute::Converter CAttribute::Converters[TypeCount][TypeCount] = {
    // wanted: Bool, Double, Int, String, Pointer, Undef
    {nullptr, &CAttribute::convertBoolToDouble, &CAttribute::convertBoolToInt,
     &CAttribute::convertBoolToString, nullptr, nullptr},
    {&CAttribute::convertDoubleToBool, nullptr, &CAttribute::convertDoubleToInt,
     &CAttribute::convertDoubleToString, nullptr, nullptr},
    {&CAttribute::convertIntToBool, &CAttribute::convertIntToDouble, nullptr,
     &CAttribute::convertIntToString, nullptr, nullptr},
    {&CAttribute::convertStringToBool, &CAttribute::convertStringToDouble,
     &CAttribute::convertStringToInt, nullptr, nullptr, nullptr},
    {&CAttribute::convertPointerToBool, &CAttribute::convertPointerToDouble,
     &CAttribute::convertPointerToInt, &CAttribute::convertPointerToString, nullptr, nullptr},
    {&CAttribute::convertUndefToBool, &CAttribute::convertUndefToDouble,
     &CAttribute::convertUndefToInt, &CAttribute::convertUndefToString, nullptr, nullptr},
};

// Flags start at zero, so deleteString sees no hasText and never frees this null text.
CAttribute::CAttribute() noexcept : text(nullptr) {}

CAttribute::CAttribute(CAttribute const& other) : text(nullptr) { assignValuesInit(other); }

CAttribute& CAttribute::operator=(CAttribute const& other) {
  if (this != &other) assignValues(other);
  return *this;
}

CAttribute::~CAttribute() { deleteString(); }

void CAttribute::deleteString() noexcept {
  if (!(flags & hasText)) return;
  text->~CString();
  CMemoryBlockPoolAllocator::freemem(text);
  // The mark goes with the text, so that a later destruction does not free it twice; a
  // String without its text would hold no value at all, so it becomes Undef.
  text = nullptr;
  flags &= static_cast<std::uint8_t>(~hasText);
  if (type == String) type = Undef;
}

void CAttribute::resetValue(std::uint8_t newBits) noexcept {
  deleteString();
  // Also clears a Pointer value, which shares the union with text.
  text = nullptr;
  flags = static_cast<std::uint8_t>((flags & BookkeepingBits) | newBits);
}

// Reusing an owned CString avoids taking a new pool block for each text assignment.
void CAttribute::storeText(CString const& source) {
  if (flags & hasText) {
    // The source may be this attribute's own text (a value set from its own read-out).
    if (text != &source) *text = source;
  } else {
    // Without hasText the union slot may hold a stale pointer value; it is simply overwritten.
    text = newText(source);
  }
}

void CAttribute::storeText(CString&& source) {
  if (flags & hasText) {
    if (text != &source) *text = std::move(source);
  } else {
    text = newText(std::move(source));
  }
}

// resetValue drops every cached form, including a cached text, so getString rebuilds "7" from a
// new Int 7.
CAttribute& CAttribute::operator=(int value) {
  resetValue(hasInt);
  type = Int;
  intValue = value;
  return *this;
}

CAttribute& CAttribute::operator=(double value) {
  resetValue(hasDouble);
  type = Double;
  doubleValue = value;
  return *this;
}

CAttribute& CAttribute::operator=(char const* bytes) {
  // The temporary CString binds to the rvalue overload, so a String value takes over its storage.
  assignOptimal(CString(bytes));
  return *this;
}

void CAttribute::assignPointer(void* value) {
  resetValue(hasPointer);
  type = Pointer;
  pointer = value;
}

// The order is Int, then empty, then the two words. "42" becomes Int 42, "042" and "True" stay
// String, "" becomes Undef and "false" becomes Bool false.
bool CAttribute::assignNonText(CString const& source) {
  int value = 0;
  // Only the canonical decimal form becomes Int, so the text reads back exactly as given.
  if (readCanonicalInt(source, value)) {
    *this = value;
    return true;
  }
  const int length = source.getLength();
  if (length == 0) {
    // No cached form is marked, so later reads go through the Undef converters.
    resetValue(0);
    type = Undef;
    return true;
  }
  // The length tells which of the two words a text can be before any character is compared.
  const bool isTrue = length == 4 && source == "true";
  if (isTrue || (length == 5 && source == "false")) {
    resetValue(hasBool);
    type = Bool;
    boolValue = isTrue;
    return true;
  }
  return false;
}

void CAttribute::markText() noexcept {
  flags = static_cast<std::uint8_t>((flags & BookkeepingBits) | hasText);
  type = String;
}

// When the old value had cached its text, storeText overwrites that same CString. markText then
// drops every other has-bit, since those forms described the old value.
void CAttribute::assignOptimal(CString const& source) {
  if (assignNonText(source)) return;
  storeText(source);
  markText();
}

void CAttribute::assignOptimal(CString&& source) {
  if (assignNonText(source)) return;
  storeText(std::move(source));
  markText();
}

// A String reuses this attribute's own CString through storeText. Any other type frees it through
// resetValue, and only afterwards is the pointer copied, because resetValue clears the shared
// union.
void CAttribute::assignValues(CAttribute const& other) {
  if (this == &other) return;
  const std::uint8_t copied = static_cast<std::uint8_t>(other.flags & ValueBits);
  if (other.type == String) {
    storeText(*other.text);
    flags = static_cast<std::uint8_t>((flags & BookkeepingBits) | copied);
  } else {
    // A cached text of the source is not copied; it is rebuilt on demand.
    resetValue(static_cast<std::uint8_t>(copied & ~hasText));
    if (flags & hasPointer) pointer = other.pointer;
  }
  // Only the forms marked valid in the copied bits are copied; the others stay unread.
  type = other.type;
  if (flags & hasBool) boolValue = other.boolValue;
  if (flags & hasDouble) doubleValue = other.doubleValue;
  if (flags & hasInt) intValue = other.intValue;
}

// Writes every field without reading the old state, since an attribute under construction has no
// text to free and no bookkeeping to keep.
void CAttribute::assignValuesInit(CAttribute const& other) {
  nextPending = nullptr;
  setter = nullptr;
  type = other.type;
  if (other.type == String) {
    flags = static_cast<std::uint8_t>(other.flags & ValueBits);
    text = newText(*other.text);
  } else {
    flags = static_cast<std::uint8_t>(other.flags & ValueBits & ~hasText);
    text = nullptr;
    if (flags & hasPointer) pointer = other.pointer;
  }
  if (flags & hasBool) boolValue = other.boolValue;
  if (flags & hasDouble) doubleValue = other.doubleValue;
  if (flags & hasInt) intValue = other.intValue;
}

// A null table entry yields false without a call; otherwise the member is called through the
// pointer-to-member on this.
bool CAttribute::convert(EType wanted, void* out) const {
  const Converter conversion = Converters[type][wanted];
  return conversion && (this->*conversion)(out);
}

// A failed conversion may still have written boolValue, but without hasBool that value is never
// read. The same holds for getInt and getDouble.
bool CAttribute::getBool(bool def) {
  if (flags & hasBool) return boolValue;
  if (!convert(Bool, &boolValue)) return def;
  flags |= hasBool;
  return boolValue;
}

// Example: a Bool true converts through convertBoolToInt to 1, which is cached, so the next call
// returns it directly.
int CAttribute::getInt(int def) {
  if (flags & hasInt) return intValue;
  if (!convert(Int, &intValue)) return def;
  flags |= hasInt;
  return intValue;
}

double CAttribute::getDouble(double def) {
  if (flags & hasDouble) return doubleValue;
  if (!convert(Double, &doubleValue)) return def;
  flags |= hasDouble;
  return doubleValue;
}

// The cached text is added beside the stored value, and the next assignment frees it through
// resetValue or reuses it through storeText.
CString const& CAttribute::getString() {
  if (flags & hasText) return *text;
  // The slot holds the pointer of a Pointer value, so a Pointer never caches text.
  CString converted;
  if (!convert(String, &converted)) return CString::EmptyString;
  text = newText(converted);
  flags |= hasText;
  return *text;
}

// Never caches, so it works on a const attribute. The address check avoids assigning the
// attribute's own text to itself.
void CAttribute::getStringConst(CString& out, CString const& def) const {
  if (flags & hasText) {
    if (&out != text) out = *text;
    return;
  }
  if (!convert(String, &out)) out = def;
}

// ---- the conversion table ----

bool CAttribute::convertBoolToDouble(void*) const { return false; }

bool CAttribute::convertBoolToInt(void* out) const {
  *static_cast<int*>(out) = boolValue ? 1 : 0;
  return true;
}

bool CAttribute::convertBoolToString(void* out) const {
  *static_cast<CString*>(out) = boolValue ? "true" : "false";
  return true;
}

// A Double has no bool form, so getBool on a Double returns def. Likewise a Bool has no double
// form.
bool CAttribute::convertDoubleToBool(void*) const { return false; }

bool CAttribute::convertDoubleToInt(void* out) const {
  *static_cast<int*>(out) = roundSaturated<int>(doubleValue);
  return true;
}

bool CAttribute::convertDoubleToString(void* out) const {
  // Four decimals: the value in ten-thousandths, rounded, saturating at the 64-bit range.
  CString digits;
  digits.convertIntToStringDec(roundSaturated<long long>(doubleValue * 10000.0), 4);
  *static_cast<CString*>(out) = digits;
  return true;
}

bool CAttribute::convertIntToBool(void* out) const {
  *static_cast<bool*>(out) = intValue != 0;
  return true;
}

bool CAttribute::convertIntToDouble(void* out) const {
  *static_cast<double*>(out) = intValue;
  return true;
}

bool CAttribute::convertIntToString(void* out) const {
  // Written straight into out: the decimal form without decimals is itos's.
  static_cast<CString*>(out)->convertIntToStringDec(intValue, 0);
  return true;
}

// ok comes from the CString's own parse; false makes getBool return def and leaves hasBool clear.
bool CAttribute::convertStringToBool(void* out) const {
  bool ok = false;
  *static_cast<bool*>(out) = text->getBool(false, &ok);
  return ok;
}

bool CAttribute::convertStringToDouble(void* out) const {
  bool ok = false;
  *static_cast<double*>(out) = text->getDouble(0.0, &ok);
  return ok;
}

bool CAttribute::convertStringToInt(void* out) const {
  bool ok = false;
  *static_cast<int*>(out) = text->getInt(0, &ok);
  return ok;
}

// A Pointer converts to no other form, so every typed read returns its default.
bool CAttribute::convertPointerToBool(void*) const { return false; }
bool CAttribute::convertPointerToDouble(void*) const { return false; }
bool CAttribute::convertPointerToInt(void*) const { return false; }
bool CAttribute::convertPointerToString(void*) const { return false; }

// Undef reads as false, 0, 0.0 or the empty text, and each is cached like any other conversion.
bool CAttribute::convertUndefToBool(void* out) const {
  *static_cast<bool*>(out) = false;
  return true;
}

bool CAttribute::convertUndefToDouble(void* out) const {
  *static_cast<double*>(out) = 0.0;
  return true;
}

bool CAttribute::convertUndefToInt(void* out) const {
  *static_cast<int*>(out) = 0;
  return true;
}

bool CAttribute::convertUndefToString(void* out) const {
  // Assigning the shared empty string also makes out narrow.
  *static_cast<CString*>(out) = CString::EmptyString;
  return true;
}

}  // namespace qen
