#pragma once
// The typed value of every object attribute and every event parameter. Text is stored with the
// narrowest type that represents it exactly; a read in another form is converted once through
// one table of conversions and kept until the next assignment.
#include <cstdint>

#include "Core/CString.h"

namespace qen {

class CObject;
class CErrorCode;

/// One attribute value: Bool, Double, Int, String (owned text), Pointer (not owned) or Undef,
/// with the conversions to bool, int, double and text cached beside it. Belongs to the thread
/// that works on its owner; reading caches, so two threads must not read one attribute at once.
class CAttribute {
 public:
  /// Stored types; the numbers are the rows and columns of Converters.
  enum EType : std::uint8_t { Bool = 0, Double = 1, Int = 2, String = 3, Pointer = 4, Undef = 5 };
  /// Bits of getFlags(): the valid forms, then the owning object's setter bookkeeping.
  enum EFlags : std::uint8_t {
    hasBool = 0x01,
    hasDouble = 0x02,
    hasInt = 0x04,
    hasText = 0x08,
    hasPointer = 0x10,
    isPending = 0x20,
    hasSetter = 0x40,
  };
  static constexpr int TypeCount = 6;

  /// A class's setter for one attribute name: applies the new value to the object.
  using Setter = CErrorCode (*)(CObject* object, CAttribute& attribute);
  /// A conversion: writes the value in the wanted form into out (a bool, double, int or
  /// CString) and tells whether the conversion is defined.
  using Converter = bool (CAttribute::*)(void* out) const;
  /// All conversions, [stored type][wanted form]; null where none exists (a type to itself,
  /// anything to Pointer or Undef).
  static const Converter Converters[TypeCount][TypeCount];

  /// Undef, nothing cached, no setter link, not pending.
  CAttribute() noexcept;
  /// A copy for a freshly made attribute (assignValuesInit): no setter link, not pending.
  CAttribute(CAttribute const& other);
  /// assignValues: takes the other's value and cached forms, keeps this attribute's bookkeeping.
  CAttribute& operator=(CAttribute const& other);
  ~CAttribute();

  // ---- assignments; each keeps the pending mark and the setter link ----

  /// Stores an Int; every cached form goes.
  CAttribute& operator=(int value);
  /// Stores a Double; every cached form goes.
  CAttribute& operator=(double value);
  /// assignOptimal of the zero-terminated bytes (one character per byte).
  CAttribute& operator=(char const* text);
  /// Stores text with the narrowest exact type: Int for the canonical decimal form of a 32-bit
  /// integer, Undef for the empty text, Bool for exactly "true" or "false", else String.
  void assignOptimal(CString const& text);
  /// The same, taking over text's storage when it becomes a String.
  void assignOptimal(CString&& text);
  /// Stores a Pointer value (not owned, never freed by the attribute).
  void assignPointer(void* pointer);
  /// Makes this existing attribute a copy of other's value and valid cached forms (a cached
  /// text of a non-String value is not copied); its own setter link and pending mark stay.
  void assignValues(CAttribute const& other);
  /// Initialises an attribute under construction as a copy of other, without setter link
  /// and not pending; its text, if any, goes into a new CString.
  void assignValuesInit(CAttribute const& other);
  /// Frees the owned text when there is one and clears its mark; a String value becomes
  /// Undef, any other value keeps its value and rebuilds the text on demand.
  void deleteString() noexcept;

  // ---- reads ----

  /// The value as bool, converted once and cached; def when there is no bool form.
  bool getBool(bool def);
  /// The value as int, converted once and cached; def when there is no int form. A Double
  /// rounds halves away from zero and saturates at the int range (NaN gives 0).
  int getInt(int def);
  /// The value as double, converted once and cached; def when there is no double form.
  double getDouble(double def);
  /// The value as text, converted once and cached; the shared empty string when there is no
  /// text form (Pointer). The reference stays valid until the value changes.
  CString const& getString();
  /// The value as text written into out without caching; out = def when there is no text form.
  void getStringConst(CString& out, CString const& def) const;
  /// The stored pointer of a Pointer value; null for every other type.
  void* getPointer() const noexcept { return type == Pointer ? pointer : nullptr; }

  /// The stored type.
  EType getType() const noexcept { return static_cast<EType>(type); }
  /// The flag bits (EFlags).
  std::uint8_t getFlags() const noexcept { return flags; }

  // ---- the owning object's setter bookkeeping; value assignments never change it ----

  /// True while the attribute waits in its object's list of pending setter calls.
  bool isPendingSetter() const noexcept { return (flags & isPending) != 0; }
  /// Next attribute of the pending list; meaningful only while isPendingSetter().
  CAttribute* getNextPending() const noexcept { return nextPending; }
  /// Marks the attribute pending and links it in front of next.
  void markPending(CAttribute* next) noexcept {
    nextPending = next;
    flags |= isPending;
  }
  /// Takes the attribute out of the pending list.
  void clearPending() noexcept {
    nextPending = nullptr;
    flags &= static_cast<std::uint8_t>(~isPending);
  }
  /// The remembered class setter; null until setSetter.
  Setter getSetter() const noexcept { return (flags & hasSetter) ? setter : nullptr; }
  /// Remembers the class setter found for this attribute's name.
  void setSetter(Setter found) noexcept {
    setter = found;
    flags |= hasSetter;
  }

 private:
  static constexpr std::uint8_t ValueBits = hasBool | hasDouble | hasInt | hasText | hasPointer;
  static constexpr std::uint8_t BookkeepingBits = isPending | hasSetter;

  /// Frees an owned text and keeps only the bookkeeping bits plus newBits.
  void resetValue(std::uint8_t newBits) noexcept;
  /// Gives the attribute its own copy of source, reusing an owned CString.
  void storeText(CString const& source);
  /// The same, taking over source's storage.
  void storeText(CString&& source);
  /// Stores source when it is an Int, Undef or Bool (see assignOptimal) and says so; false
  /// leaves the attribute for a String.
  bool assignNonText(CString const& source);
  /// Marks the stored text as the value of a String.
  void markText() noexcept;
  /// Runs the table entry [type][wanted]; false when there is none or it fails.
  bool convert(EType wanted, void* out) const;

  bool convertBoolToDouble(void* out) const;
  bool convertBoolToInt(void* out) const;
  bool convertBoolToString(void* out) const;
  bool convertDoubleToBool(void* out) const;
  bool convertDoubleToInt(void* out) const;
  bool convertDoubleToString(void* out) const;
  bool convertIntToBool(void* out) const;
  bool convertIntToDouble(void* out) const;
  bool convertIntToString(void* out) const;
  bool convertStringToBool(void* out) const;
  bool convertStringToDouble(void* out) const;
  bool convertStringToInt(void* out) const;
  bool convertPointerToBool(void* out) const;
  bool convertPointerToDouble(void* out) const;
  bool convertPointerToInt(void* out) const;
  bool convertPointerToString(void* out) const;
  bool convertUndefToBool(void* out) const;
  bool convertUndefToDouble(void* out) const;
  bool convertUndefToInt(void* out) const;
  bool convertUndefToString(void* out) const;

  CAttribute* nextPending = nullptr;
  Setter setter = nullptr;
  double doubleValue = 0.0;
  union {
    CString* text;
    void* pointer;
  };
  int intValue = 0;
  bool boolValue = false;
  std::uint8_t flags = 0;
  std::uint8_t type = Undef;
};

/// The typed reads of an attribute that may be absent, with the defaults CObject's getters give.
inline int attributeInt(CAttribute* attribute) { return attribute ? attribute->getInt(0) : 0; }
inline bool attributeBool(CAttribute* attribute) { return attribute ? attribute->getBool(false) : false; }
inline double attributeDouble(CAttribute* attribute) { return attribute ? attribute->getDouble(0.0) : 0.0; }
inline CString const& attributeString(CAttribute* attribute) {
  return attribute ? attribute->getString() : CString::EmptyString;
}

}  // namespace qen
