/*
 * Implements the command-line parser declared in CArguments.h. Declaring calls fill two lookups:
 * required arguments go into a list ordered by declaration and a name map, and options go into an
 * array plus a map where the one-character key and every long name point to the same record. The
 * expected order is: declare, then set or add the words, then call checkArgs, then read the
 * results. checkArgs erases option words and their values, leaving only required values in order,
 * and then converts everything through parseArgValue. The usage printers share a signed column
 * counter that carries line state from word to word.
 */
#include "Core/CArguments.h"

#include <cstring>
#include <utility>

#include "Core/CBuffer.h"
#include "Core/CSystem.h"

namespace qen {

namespace {

// Words stay on the current line only while length + separator + column stays below this value.
constexpr int LineWidth = 80;

// Turns positions into text for error messages; a starting text checked by addOption shows up as
// position -1.
CString decimal(int value) { return CString::itos(value, 0, 10); }

// Accepts ASCII letters and underscore only, so a non-ASCII letter fails the ArgTypeCIdent check.
bool isIdentStart(std::uint32_t c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(std::uint32_t c) noexcept { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// The part of a path after its last slash, the whole path when it has none.
CString fileNameOf(CString const& path) {
  const int slash = path.rfindChar('/', -1);
  return slash < 0 ? CString(path) : path.substr(slash + 1, -1);
}

// A word of the process's arguments as UTF-8. Every byte that belongs to no UTF-8 sequence (a
// name in another encoding) becomes U+FFFD, so that such a word never turns into another,
// valid text by losing its bytes.
CString decodeWord(char const* word) {
  constexpr int Replacement = 0xFFFD;
  CString text;
  auto const* cursor = reinterpret_cast<unsigned char const*>(word);
  int remaining = int(std::strlen(word));
  while (remaining > 0) {
    unsigned char const* const before = cursor;
    const std::uint32_t cp = readCharUTF8(cursor, remaining);
    // This is the length of cp's own UTF-8 encoding (0x41 gives 1, 0xE9 gives 2, 0x20AC gives 3,
    // 0x1F600 gives 4). Bytes consumed beyond it were invalid. For example, if readCharUTF8
    // advances three bytes and returns 'b', two U+FFFD characters are written before the 'b'.
    const int sequence = cp == 0 ? 0 : cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    for (int skipped = int(cursor - before) - sequence; skipped > 0; --skipped) text += Replacement;
    if (cp == 0) {
      // A sequence cut off by the end of the word.
      for (; remaining > 0; --remaining) text += Replacement;
      break;
    }
    text += int(cp);
  }
  return text;
}

}  // namespace

CArguments::CArguments(CString const& description, CString const& version)
    : description(description), version(version) {
  // A constructor cannot return a CErrorCode, so declaration failures here are only echoed.
  // checkArgs recognises these two keys and prints the full usage when it meets either one.
  if (auto err = addOption("h", ArgTypeSwitch, "-h, --help: Prints this usage information.")) err->echoLines();
  if (auto err = addOptionName("h", "help")) err->echoLines();
}

CErrorCode CArguments::addRequired(CString const& name, CArgType type, CString const& argDescription) {
  // Required names and option names share one namespace, so each map is checked against both.
  if (name.isEmpty() || name[0] == '-' || requiredNames.findNode(name) || optionMap.findNode(name))
    return QEN_ERR({}, getFullName(), "@qenstr_CArguments_addRequired_BadName Argument name \"%1\" is empty, begins with a dash or is declared already.", name);
  // The record keeps a pointer to the map node's key rather than its own copy of the name. Its
  // index equals its declaration order, which is the slot its value will occupy in arguments after
  // checkArgs.
  auto* node = requiredNames.insertNode(name);
  auto* arg = new CReqArg;
  arg->index = required.getItemCount();
  arg->name = &node->key;
  arg->type = type;
  arg->description = argDescription;
  node->value = arg;
  required.add() = arg;
  return {};
}

CErrorCode CArguments::addOption(CString const& name, CArgType type, CString const& argDescription,
                                 CString const& startText) {
  // The name must be one character that is neither a dash nor a blank or control character (code
  // 32 or below).
  if (name.getLength() != 1 || name[0] == '-' || name[0] <= ' ' || optionMap.findNode(name) || requiredNames.findNode(name))
    return QEN_ERR({}, getFullName(), "@qenstr_CArguments_addOption_BadName Option name \"%1\" is not one character or is declared already.", name);
  CString text = startText;
  if (text.isEmpty() && type == ArgTypeSwitch) text = "false";
  if (text.isEmpty() && (type == ArgTypeInt || type == ArgTypeDouble)) text = "0";
  // The starting text is converted when the option is not given, so it must pass the same check.
  CArgValueUnion value{};
  // The text is checked on a copy because parseArgValue may rewrite it (for example, appending a
  // slash). valueText keeps the text as written, and checkArgs converts it again when the option
  // is not given.
  CString checked = text;
  if (auto err = parseArgValue(value, checked, type, name, -1)) return QEN_ERR(std::move(err), getFullName(), "");
  auto* node = optionMap.insertNode(name);
  COptArg& option = options.add();
  option.name = &node->key;
  option.type = type;
  option.description = argDescription;
  option.valueText = text;
  node->value = &option;
  return {};
}

CErrorCode CArguments::addOptionName(CString const& name, CString const& longName) {
  auto* node = optionMap.findNode(name);
  // If the found key is not the record's own name, name is itself a long name, and a further name
  // can only be added through the one-character name.
  if (!node || node->value->name != &node->key)
    return QEN_ERR({}, getFullName(), "@qenstr_CArguments_addOptionName_NoOption Option \"%1\" is not declared.", name);
  // A long name cannot contain '=' because checkArgs splits "--name=value" at '='. Its minimum
  // length of two keeps it apart from the one-character names.
  if (longName.getLength() < 2 || longName.findChar('=', 0) >= 0 || longName[0] == '-' || optionMap.findNode(longName) ||
      requiredNames.findNode(longName))
    return QEN_ERR({}, getFullName(), "@qenstr_CArguments_addOptionName_BadName Long option name \"%1\" is too short, holds \"=\" or is declared already.", longName);
  // Both keys now lead to the same COptArg, so values given under either name land in one record.
  optionMap.insertNode(longName)->value = node->value;
  return {};
}

void CArguments::setArguments(int argc, char const* const* argv) {
  arguments.clear();
  // Starts at 1 to skip the program name.
  for (int i = 1; i < argc; ++i) arguments.add(decodeWord(argv[i]));
}

void CArguments::addArgument(CString const& word) { arguments.add(word); }

CErrorCode CArguments::checkArgs() {
  const int requiredCount = required.getItemCount();
  // Required arguments are declared but no words were given: the short usage and a hint are
  // printed, and the error carries an empty message.
  if (requiredCount > 0 && arguments.getItemCount() == 0) {
    printUsageInfo(false);
    printParagraph("Please specify --help or -h to get the command line information.", false, false);
    return QEN_ERR({}, getFullName(), "");
  }
  int i = 0;
  // pos numbers each examined word for the messages. An option value taken from the following word
  // does not advance it.
  int position = 1;
  while (i < arguments.getItemCount()) {
    const int pos = position++;
    // Words are trimmed in place, so getArguments later returns the trimmed required values.
    arguments[i] = arguments[i].trim();
    CString const& word = arguments[i];
    // A word without a leading dash is the next required value and stays at index i. After the
    // loop, arguments[r] therefore holds required r's value; for example, with a switch -v, "x -v
    // y" leaves "x" and "y".
    if (word.isEmpty() || word[0] != '-') {
      if (i >= requiredCount)
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_TooManyArguments Too many arguments specified in the command line at position %1.",
                       decimal(pos));
      required[i]->position = pos;
      ++i;
      continue;
    }
    // A lone "-" names nothing.
    if (word.getLength() == 1)
      return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at command line position %2.",
                     word, decimal(pos));
    COptArg* option = nullptr;
    CString const* matched = nullptr;
    CString valueText;
    if (word[1] == '-') {
      CStructArray<CString, 32> pieces;
      word.substr(2, -1).split(pieces, '=', false);
      const CString name = pieces.getItemCount() > 0 ? pieces[0].trim() : CString();
      auto* node = optionMap.findNode(name);
      // Only long names are accepted after "--". A hit on a record's own key is the one-character
      // name, so "--h" is rejected while "--help" passes.
      if (!node || node->value->name == &node->key || requiredNames.findNode(name))
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" specified at command line position %2.",
                       word, decimal(pos));
      option = node->value;
      matched = &node->key;
      // More than one '=' is rejected, as is a non-switch given with no '='. A bare switch such as
      // "--verbose" means true, while "--count=5" yields "5".
      if (pieces.getItemCount() > 2 || (pieces.getItemCount() == 1 && option->type != ArgTypeSwitch))
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at command line position %2.",
                       word, decimal(pos));
      valueText = pieces.getItemCount() == 2 ? pieces[1].trim() : CString("true");
    } else {
      // The second character names the option and the rest of the word is its value, so "-n5"
      // gives "5".
      auto* node = optionMap.findNode(word.substr(1, 1));
      if (!node)
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" specified at command line position %2.",
                       word, decimal(pos));
      option = node->value;
      matched = &node->key;
      valueText = word.substr(2, -1).trim();
      // A switch cannot carry attached text, so "-v0" is rejected; writing "--verbose=0" is the
      // way to set false.
      if (option->type == ArgTypeSwitch) {
        if (!valueText.isEmpty())
          return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_UnexpectedArgValue Unexpected argument value specified in \"%1\" at command line position %2.",
                         word, decimal(pos));
        valueText = "true";
      } else if (valueText.isEmpty()) {
        if (i + 1 >= arguments.getItemCount())
          return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" at command line position %2.",
                         word, decimal(pos));
        // The next word is taken as the value even if it starts with a dash. It is erased so it is
        // not counted as a required value.
        valueText = arguments[i + 1].trim();
        arguments.erase(i + 1);
      }
    }
    // A value given twice is an error, and the message names the option as it was first given.
    if (option->position != -1)
      return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at command line position %2 is not allowed.",
                     *option->givenName, decimal(pos));
    // Help is handled after the repetition check. It prints the full usage and stops with an
    // empty-message error.
    if (*matched == "h" || *matched == "help") {
      printUsageInfo(true);
      return QEN_ERR({}, getFullName(), "");
    }
    option->givenName = matched;
    option->position = pos;
    option->valueText = valueText;
    // The option word is erased, so i stays put and the next word moves into its place.
    arguments.erase(i);
  }
  if (arguments.getItemCount() < requiredCount)
    return QEN_ERR({}, getFullName(), "@qenstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in the command line.");
  for (int r = 0; r < requiredCount; ++r) {
    CReqArg& arg = *required[r];
    // The stored word itself is passed in, so the slash rewriting of the file and folder types
    // changes what getArguments returns.
    if (auto err = parseArgValue(arg.value, arguments[arg.index], arg.type, *arg.name, arg.position))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  for (int o = 0; o < options.getItemCount(); ++o) {
    COptArg& option = options[o];
    // Messages use the name the option was given under. An option that was not given converts its
    // starting text at position -1.
    CString const& name = option.givenName ? *option.givenName : *option.name;
    if (auto err = parseArgValue(option.value, option.valueText, option.type, name, option.position))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CArguments::parseArgValue(CArgValueUnion& value, CString& text, CArgType type, CString const& name,
                                     int position) {
  // Zeroing the widest member clears the whole union, so text types and failed conversions leave a
  // zero value.
  value.raw = 0;
  switch (type) {
    case ArgTypeFileName:
    case ArgTypeOptFileName:
    case ArgTypeFolderName: {
      for (int k = 0; k < text.getLength(); ++k)
        if (text[k] <= 30)
          return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at the command line position %2 contains unallowed characters.",
                         name, decimal(position));
      // Backslashes are rewritten before the trailing-slash checks, so "dir\" counts as ending
      // with a slash.
      text.replace("\\", "/");
      if (type == ArgTypeFileName && text.isEmpty())
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified at the command line position %2 cannot be empty.",
                       name, decimal(position));
      const bool endsWithSlash = !text.isEmpty() && text[text.getLength() - 1] == '/';
      if (type != ArgTypeFolderName && endsWithSlash)
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified at the command line position %2 cannot end with a slash.",
                       name, decimal(position));
      // "out" becomes "out/" and "a\b\" becomes "a/b/". An empty folder name stays empty.
      if (type == ArgTypeFolderName && !text.isEmpty() && !endsWithSlash) text += '/';
      return {};
    }
    case ArgTypeCIdent: {
      if (text.isEmpty())
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the command line position %2 contains an empty C identifier.",
                       name, decimal(position));
      if (!isIdentStart(text[0]))
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified in the \"%2\" argument at the command line position %3 cannot begin with a non-alpha character.",
                       text, name, decimal(position));
      for (int k = 1; k < text.getLength(); ++k)
        if (!isIdentChar(text[k]))
          return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" specified in the \"%2\" argument at the command line position %3 contains unallowed character(s).",
                         text, name, decimal(position));
      return {};
    }
    case ArgTypeSwitch: {
      // The comparison ignores case, so "TRUE" and "1" both pass while "yes" fails.
      const CString lower = text.tolower();
      if (lower == "0" || lower == "false") {
        value.b = false;
      } else if (lower == "1" || lower == "true") {
        value.b = true;
      } else {
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean value \"%2\" specified at the command line position %3.",
                       name, text, decimal(position));
      }
      return {};
    }
    case ArgTypeInt: {
      bool ok = false;
      const int v = text.getInt(0, &ok);
      if (!ok)
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value \"%2\" specified at the command line position %3.",
                       name, text, decimal(position));
      value.i = v;
      return {};
    }
    case ArgTypeDouble: {
      bool ok = false;
      const double v = text.getDouble(0, &ok);
      if (!ok)
        return QEN_ERR({}, getFullName(), "@qenstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating point value \"%2\" specified at the command line position %3.",
                       name, text, decimal(position));
      value.d = v;
      return {};
    }
    // ArgTypeText and any type value above 7 are accepted without a check.
    default:
      return {};
  }
}

void CArguments::print(CString const& text) {
  CByteBuffer utf8;
  text.convertToUTF8(utf8);
  if (utf8.getCapacity() > 1) std::fputs(reinterpret_cast<char const*>(utf8.getData()), output);
}

void CArguments::print(char const* text) { std::fputs(text, output); }

void CArguments::printWord(CString const& word, int& column, bool indented) {
  if (word.isEmpty()) return;
  // The sign of column carries state: negative means the previous word ended a sentence, which
  // calls for two blanks, positive calls for one, and 0 marks a line start with none.
  const int separator = column < 0 ? 2 : column > 0 ? 1 : 0;
  if (column < 0) column = -column;
  const int length = word.getLength();
  // For example, with column 70, one blank and a word of length 8, the sum 79 stays on the line
  // and column becomes 79. A word of length 9 reaches 80 and wraps.
  if (length + separator + column < LineWidth) {
    print(separator == 2 ? "  " : separator == 1 ? " " : "");
    print(word);
    column += separator + length;
  } else if (indented) {
    print("\n  ");
    print(word);
    // The continuation line starts with two blanks. The modulo keeps column inside the line when
    // the word is longer than a line.
    column = (length + 2) % LineWidth;
  } else {
    print("\n");
    print(word);
    column = length % LineWidth;
  }
  // A word ending in '.' negates column so the next word gets two blanks.
  if (word[length - 1] == '.') column = -column;
}

void CArguments::printParagraph(CString const& text, bool indented, bool blankLine) {
  CStructArray<CString, 32> words;
  text.split(words, ' ', true);
  // Each paragraph starts at column 0, so its first word gets no separator.
  int column = 0;
  for (int k = 0; k < words.getItemCount(); ++k) printWord(words[k], column, indented);
  print("\n");
  if (blankLine) print("\n");
  // Flushing keeps this output in order with writes that go through other paths to the same
  // stream.
  std::fflush(output);
}

void CArguments::printUsageInfo(bool full) {
  const CString moduleName = fileNameOf(CSystem::AppModuleName);
  int column = 0;
  printWord(moduleName, column, false);
  printWord("(" + version + ")", column, false);
  printWord(NoticeLabel, column, false);
  // The version text holds its year from the eighth character on ("v1.0.0, 2014").
  printWord(version.getLength() > 7 ? version.substr(7, -1).trim() : CString(), column, false);
  printWord(CSystem::AppAuthor, column, false);
  print("\n\n");

  column = 0;
  printWord("Usage:", column, true);
  printWord(moduleName, column, true);
  for (int r = 0; r < required.getItemCount(); ++r) printWord("<" + *required[r]->name + ">", column, true);
  // The help option is always declared, so "[options]" appears only when at least one more option
  // exists.
  if (options.getItemCount() > 1) printWord("[options]", column, true);
  print("\n\n");

  printParagraph(description, false, true);
  if (full) {
    const int requiredCount = required.getItemCount();
    if (requiredCount > 0) {
      printParagraph(requiredCount == 1 ? "* Required argument:"
                                        : "* Required arguments (should be defined in a strict left-to-right order):",
                     false, false);
      // Descriptions are printed indented, so wrapped lines sit two blanks in under their first
      // line.
      for (int r = 0; r < requiredCount; ++r) printParagraph(required[r]->description, true, false);
      print("\n");
    }
    printParagraph("* Optional arguments (can be defined anywhere in the command line):", false, false);
    for (int o = 0; o < options.getItemCount(); ++o) printParagraph(options[o].description, true, false);
  }
  std::fflush(output);
}

CArguments::CReqArg const* CArguments::getRequired(char const* name) const {
  auto* node = requiredNames.findNode(name);
  return node ? node->value : nullptr;
}

CArguments::COptArg const* CArguments::getOption(char const* name) const {
  // Long names and the one-character name lead to the same record.
  auto* node = optionMap.findNode(name);
  return node ? node->value : nullptr;
}

}  // namespace qen
