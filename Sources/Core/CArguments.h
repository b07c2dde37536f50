#pragma once
// Checks and converts the words of a command line against declared arguments: required
// arguments in a strict left-to-right order, and options anywhere, written "-k value", "-kvalue"
// or "--long-name=value". Prints a usage text laid out for an 80-column terminal on -h/--help.
#include <cstdint>
#include <cstdio>

#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

/// How an argument's text is checked and converted.
enum CArgType : int {
  ArgTypeText = 0,          ///< any text (also every value above 7)
  ArgTypeFileName = 1,      ///< no control characters; backslashes become slashes; not empty, no trailing slash
  ArgTypeOptFileName = 2,   ///< as ArgTypeFileName, but may be empty
  ArgTypeFolderName = 3,    ///< no control characters; backslashes become slashes; a slash is appended
  ArgTypeCIdent = 4,        ///< a C identifier
  ArgTypeSwitch = 5,        ///< 0, 1, false or true in any case
  ArgTypeInt = 6,           ///< an integer by the system's number rules
  ArgTypeDouble = 7,        ///< a real by the system's number rules
};

/// A converted value: a bool (switch), an int (integer) or a double (floating point); zero
/// when the type has none or the conversion failed.
union CArgValueUnion {
  bool b;
  std::int32_t i;
  double d;
  std::int64_t raw;
};

/// The declared arguments of a command-line program and the words to check against them.
/// "-h" and "--help" are declared from the start. One thread.
class CArguments {
 public:
  /// A required argument.
  struct CReqArg {
    std::int32_t index = 0;            ///< its place among the required arguments, from 0
    CString const* name = nullptr;     ///< its name (a key of the required names)
    CArgType type = ArgTypeText;
    CString description;               ///< printed in the full usage
    std::int32_t position = -1;        ///< command-line position of its value, from 1
    CArgValueUnion value{};
  };
  /// An option.
  struct COptArg {
    CString const* name = nullptr;       ///< its one-character name (a key of the option map)
    CArgType type = ArgTypeText;
    CString description;                 ///< printed in the full usage
    CString valueText;                   ///< the text given, or the starting text
    CString const* givenName = nullptr;  ///< the name it was given under, null while not given
    std::int32_t position = -1;          ///< command-line position where it was given; -1: not given
    CArgValueUnion value{};
  };

  /// A parser for a tool with this description (the usage text's paragraph) and version
  /// (shown in the usage header).
  CArguments(CString const& description, CString const& version);
  CArguments(const CArguments&) = delete;
  CArguments& operator=(const CArguments&) = delete;

  /// Declares the next required argument. Fails when the name is empty, begins with "-" or is
  /// declared already.
  CErrorCode addRequired(CString const& name, CArgType type, CString const& description);
  /// Declares an option by its one-character name, with the text it starts with (checked like a
  /// given value; empty means "false" for a switch and "0" for numbers). Fails on a bad or
  /// repeated name or an invalid starting text.
  CErrorCode addOption(CString const& name, CArgType type, CString const& description,
                       CString const& startText = CString::EmptyString);
  /// Gives the option named name a further long name (at least two characters), used as
  /// "--longName". Fails when the option is unknown or the name bad or taken.
  CErrorCode addOptionName(CString const& name, CString const& longName);

  /// Replaces the words to check by the process's arguments after the program name (UTF-8;
  /// a byte that belongs to no UTF-8 sequence becomes U+FFFD).
  void setArguments(int argc, char const* const* argv);
  /// Appends one word to check.
  void addArgument(CString const& word);

  /// Checks the words, records where each argument was given and converts every value. Stops
  /// at the first failure. On -h/--help, or with required arguments and no words at all, it
  /// prints the usage and returns an error with an empty message.
  CErrorCode checkArgs();
  /// Checks and converts text by type; text gets its slashes for the file and folder types.
  /// name and position are for the messages.
  CErrorCode parseArgValue(CArgValueUnion& value, CString& text, CArgType type, CString const& name, int position);

  /// Prints the usage text; full adds the descriptions of the arguments.
  void printUsageInfo(bool full);
  /// Prints text word-wrapped at 80 columns (continuation lines indented by two blanks when
  /// indented), then a line end, and an empty line when blankLine is set.
  void printParagraph(CString const& text, bool indented, bool blankLine);
  /// Prints one word after its separator (two blanks after a sentence, one otherwise, none at
  /// the line start), wrapping before column 80; column is the state of the output line.
  void printWord(CString const& word, int& column, bool indented);

  /// The required argument of this name, or null.
  CReqArg const* getRequired(char const* name) const;
  /// The option known under this name (one-character or long), or null.
  COptArg const* getOption(char const* name) const;
  /// The words left after checking: the values of the required arguments in order.
  CStructArray<CString, 32> const& getArguments() const noexcept { return arguments; }
  /// Where the usage text goes; standard output unless set. Not owned.
  void setOutput(std::FILE* out) noexcept { output = out; }

  /// The label before the year in the usage header.
  static constexpr char const* NoticeLabel = "Copyright (c)";

 private:
  void print(CString const& text);
  void print(char const* text);

  CStructArray<CString, 32> arguments;
  CString description;
  CString version;
  CMap<CString, CReqArg*> requiredNames;
  CInitArray<CPtrKeeper<CReqArg*>, 32> required;
  CStructArray<COptArg, 32> options;
  CMap<CString, COptArg*> optionMap;
  std::FILE* output = stdout;
};

}  // namespace qen
