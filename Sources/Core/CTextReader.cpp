/*
 * Holds a whole text in one buffer and hands it out through layered reads: decodeChar turns bytes
 * into code points, readNextChar counts lines and columns, drops carriage returns and leading
 * blanks and applies the line-feed rule, readChar removes comments and resolves backslash escapes,
 * and parseId and parseStr build tokens on top of readChar. A stack of given-back characters lets
 * a layer push back a character it read too far, with its line, column and first-on-line flag.
 * Line feeds are returned around comments, escapes and tokens, and the saved setting is restored
 * afterwards.
 */
#include "Core/CTextReader.h"

#include <cstring>
#include <utility>

#include "Core/CFileReader.h"

namespace qen {

namespace {

// Base-10 text of a number, for the line and column in messages.
CString decimal(int value) { return CString::itos(value, 0, 10); }

// Value 0 to 15 of a hexadecimal digit in either case; -1 for any other code, the end (0)
// included.
int hexDigit(int c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ASCII letters only, so other letters neither start nor continue an identifier.
bool isLetter(int c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// With remaining at 0 the first decode yields 0, so an unopened reader reports the end.
CTextReader::CTextReader() { readPos = text.getData(); }

CTextReader::~CTextReader() = default;

CErrorCode CTextReader::open(CFileReader& file) {
  if (auto err = open(file, file.getName())) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CTextReader::open(CPosInputStream& stream, CString const& name) {
  fileName = name;
  int size = 0;
  if (auto err = stream.getSizeInt32(size)) return QEN_ERR(std::move(err), getFullName(), "");
  if (size < 0) size = 0;
  // Zeroed before the allocation and the read, so a failure of either leaves a reader that reports
  // the end at once.
  remaining = 0;
  if (!text.increaseCapacity(size))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CTextReader_open_OutOfMemory Unable to allocate %1 bytes for the text of '%2'.",
                   CString::itos(size, 0, 10), name);
  readPos = text.getData();
  if (auto err = stream.read(text.getData(), size)) return QEN_ERR(std::move(err), getFullName(), "");
  remaining = size;
  encoding_ = TextEncodingUTF8;
  atLineStart = true;
  commentsOff = false;
  firstOnLine = false;
  line = 1;
  position = 0;
  newLinePending = false;
  lineStartPending = true;
  inSpecialBlock = false;
  skipNextLineFeed = true;
  lineFeedSetting = true;
  escaped = false;
  givenBack.clear();
  return {};
}

int CTextReader::decodeChar() {
  std::uint32_t code = 0;
  switch (encoding_) {
    case TextEncodingUTF8:
      code = readCharUTF8(readPos, remaining);
      break;
    case TextEncoding16:
      // Units are copied with memcpy, so any alignment of readPos works; with fewer bytes left
      // than a unit, code stays 0 and a last incomplete unit ends the text unread.
      if (remaining >= 2) {
        std::uint16_t unit;
        std::memcpy(&unit, readPos, 2);
        readPos += 2;
        remaining -= 2;
        code = unit;
      }
      break;
    case TextEncoding32:
      if (remaining >= 4) {
        std::memcpy(&code, readPos, 4);
        readPos += 4;
        remaining -= 4;
      }
      break;
    case TextEncoding8:
      if (remaining >= 1) {
        code = *readPos++;
        --remaining;
      }
      break;
  }
  // A zero character ends the text for good, so nothing after it is ever read.
  if (code == 0) remaining = 0;
  return int(code);
}

// Pushes onto a stack; readNextChar takes the last one given back first.
void CTextReader::giveBack(int code, int atLine, int atPosition, bool first) {
  givenBack.add(CLeftChar{code, atLine, atPosition, first});
}

int CTextReader::readNextChar() {
  for (;;) {
    int c;
    // A given-back character skips the decoder and the counting, takes its saved line and column,
    // and goes through the rules below again.
    const int left = givenBack.getItemCount();
    if (left > 0) {
      const CLeftChar back = givenBack[left - 1];
      givenBack.setItemCount(left - 1);
      c = back.code;
      line = back.line;
      position = back.position;
      lineStartPending = back.firstOnLine;
    } else {
      c = decodeChar();
      if (c == 0) return 0;
      if (newLinePending) {
        ++line;
        position = 1;
        newLinePending = false;
      } else {
        ++position;
      }
    }
    if (c == 13) continue;
    // firstOnLine stays true for the character after skipped blanks, since lineStartPending is
    // cleared only when a character is returned.
    firstOnLine = lineStartPending;
    if (c == 10) {
      newLinePending = true;
      atLineStart = true;
      lineStartPending = true;
      // The line number only advances with the next character, so a returned line feed still
      // reports the line it ends.
      const bool swallow = skipNextLineFeed;
      skipNextLineFeed = lineFeedSetting;
      if (!swallow) return 10;
      continue;
    }
    if (c == 9) {
      // Moves to the last column of the tab stop: positions 1 to 4 all become 4 and 5 becomes 8,
      // so the next character is at 5 or 9; a given-back tab at 4 stays at 4.
      position = position - ((position + 3) % 4) + 3;
      if (atLineStart) continue;
    } else if (atLineStart) {
      if (c == 32) continue;
      atLineStart = false;
    }
    lineStartPending = false;
    return c;
  }
}

CErrorCode CTextReader::readChar(int& code) {
  for (;;) {
    int c = readNextChar();
    // A slash inside a string (comments off) or inside a special block is an ordinary character.
    if (c == '/' && !commentsOff && !inSpecialBlock) {
      // The slash's place and flags are kept so that, when no comment follows, it can be returned
      // as if the second character had not been read.
      const CTextAnchor anchor{line, position, &fileName};
      const bool slashFirstOnLine = firstOnLine;
      const bool setting = lineFeedSetting;
      // Inside a comment line feeds come back as characters, so a line comment sees its end.
      skipNextLineFeed = lineFeedSetting = false;
      const int c2 = readNextChar();
      if (c2 == '*') {
        if (auto err = skipCommentBlock(anchor)) return QEN_ERR(std::move(err), getFullName(), "");
      } else if (c2 == '/') {
        const int c3 = readNextChar();
        if (c3 == '$') {
          // inSpecialBlock keeps slashes inside the block from being taken for comments while
          // processSpecialBlock reads.
          inSpecialBlock = true;
          auto err = processSpecialBlock();
          inSpecialBlock = false;
          if (err) return QEN_ERR(std::move(err), getFullName(), "");
        } else if (c3 != 10 && c3 != 0) {
          int d;
          do d = readNextChar();
          while (d != 10 && d != 0);
        }
      } else {
        skipNextLineFeed = lineFeedSetting = setting;
        // The second character is pushed back with its own place; the slash's is restored, so
        // getLine and getPosition report the slash.
        if (c2 != 0) giveBack(c2, line, position, firstOnLine);
        line = anchor.line;
        position = anchor.position;
        firstOnLine = slashFirstOnLine;
        escaped = false;
        code = '/';
        return {};
      }
      // After any comment the saved setting returns and reading goes on, so a comment is never
      // returned.
      skipNextLineFeed = lineFeedSetting = setting;
      continue;
    }
    if (c != '\\') {
      escaped = false;
      code = c;
      return {};
    }
    // The character after a backslash is read raw with line feeds returned, so a backslash before
    // a line feed is seen.
    const CTextAnchor anchor{line, position, &fileName};
    const bool setting = lineFeedSetting;
    skipNextLineFeed = lineFeedSetting = false;
    const int c2 = readNextChar();
    lineFeedSetting = setting;
    // escaped stays true until a character outside a backslash sequence is returned; parseStr
    // relies on it to keep an escaped quote or line feed as text.
    escaped = true;
    if (c2 == 0) {
      skipNextLineFeed = setting;
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', line %2, pos %3).",
                     fileName, decimal(anchor.line), decimal(anchor.position));
    }
    if (c2 == 9 || c2 == 10 || c2 == 32) {
      // A backslash before white space joins lines: both go, and so does the next line feed.
      skipNextLineFeed = true;
      continue;
    }
    skipNextLineFeed = setting;
    switch (c2) {
      case 'b': code = 8; break;
      case 'n': code = 10; break;
      case 'r': code = 13; break;
      case 't': code = 9; break;
      case 'u':
      case 'U':
      case 'x':
        // u takes exactly 4 digits, U exactly 8, x as many as follow (count -1).
        if (auto err = readHex(c2 == 'u' ? 4 : c2 == 'U' ? 8 : -1, code, anchor))
          return QEN_ERR(std::move(err), getFullName(), "");
        break;
      // Any other character stands for itself, so a backslash before a backslash, quote or slash
      // yields that character, and such a slash starts no comment.
      default: code = c2; break;
    }
    return {};
  }
}

// Digits are read raw, so no comment or escape is seen inside the number. Example: u00e9 reads 0,
// 0, e, 9 and gives 0xE9, 233; x41z stops at z, gives 65 and gives z back.
CErrorCode CTextReader::readHex(int count, int& code, CTextAnchor const& anchor) {
  std::uint32_t value = 0;
  int digits = 0;
  for (;;) {
    const int c = readNextChar();
    const int digit = hexDigit(c);
    if (digit < 0) {
      // Only the open-ended form may stop early; with a fixed count any non-digit, the end
      // included, fails.
      if (count == -1 && digits > 0) {
        if (c != 0) giveBack(c, line, position, firstOnLine);
        code = int(value);
        return {};
      }
      if (count == -1)
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line %2, pos %3).",
                       fileName, decimal(anchor.line), decimal(anchor.position));
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', line %2, pos %3).",
                     fileName, decimal(anchor.line), decimal(anchor.position));
    }
    // Kept in 32 bits; in the open-ended form each digit past eight pushes out the highest four
    // bits.
    value = value * 16 + std::uint32_t(digit);
    if (++digits == count) {
      code = int(value);
      return {};
    }
  }
}

CErrorCode CTextReader::skipCommentBlock(CTextAnchor const& anchor) {
  int c = readNextChar();
  while (c != 0) {
    if (c != '*') {
      c = readNextChar();
      continue;
    }
    do c = readNextChar();
    while (c == '*');
    if (c == '/') {
      // Blanks after the comment are then skipped like those at a line start.
      atLineStart = true;
      return {};
    }
  }
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file '%1', line %2, pos %3).",
                 fileName, decimal(anchor.line), decimal(anchor.position));
}

// Called from readChar with line feeds returned, so the loop stops after the line feed, consuming
// it with the line.
CErrorCode CTextReader::processSpecialBlock() {
  int c;
  do c = readNextChar();
  while (c != 10 && c != 0);
  return {};
}

CErrorCode CTextReader::parseId(CString& id, CTextAnchor* anchor, int extra1, int extra2) {
  id.assign("", 0);
  const bool setting = lineFeedSetting;
  // Line feeds are returned so one ends the identifier; atLineStart makes readNextChar skip blanks
  // and tabs before its first character.
  skipNextLineFeed = lineFeedSetting = false;
  atLineStart = true;
  int startLine = line;
  int startPosition = position;
  for (;;) {
    int c = 0;
    if (auto err = readChar(c)) return QEN_ERR(std::move(err), getFullName(), "");
    // Until a first character is accepted, start and anchor follow each character read, so they
    // name the identifier's first character or the one that failed.
    if (id.isEmpty()) {
      startLine = line;
      startPosition = position;
      if (anchor) *anchor = CTextAnchor{line, position, &fileName};
    }
    if (c >= '0' && c <= '9') {
      if (id.isEmpty())
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered (file '%2', line %3, pos %4).",
                       decimal(c), fileName, decimal(startLine), decimal(startPosition));
      id += c;
    } else if (c != 0 && (isLetter(c) || c == '_' || c == extra1 || c == extra2)) {
      id += c;
    } else {
      if (id.isEmpty())
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line %2, pos %3).",
                       fileName, decimal(startLine), decimal(startPosition));
      // The ending character is given back for the next read, except the end and a line feed that
      // the restored setting would swallow anyway.
      if (c != 0 && !(c == 10 && setting)) giveBack(c, line, position, firstOnLine);
      skipNextLineFeed = lineFeedSetting = setting;
      return {};
    }
  }
}

CErrorCode CTextReader::parseStr(CString& text, CTextAnchor* anchor) {
  text.assign("", 0);
  const bool commentsWereOff = commentsOff;
  const bool setting = lineFeedSetting;
  // Line feeds are returned so a raw one inside a piece is an error and one between pieces can be
  // handled.
  skipNextLineFeed = lineFeedSetting = false;
  int quote = '"';
  int pieces = 0;
  for (;;) {
    // Set before each piece so blanks before its quote are skipped.
    atLineStart = true;
    bool inside = false;
    for (;;) {
      int c = 0;
      if (auto err = readChar(c)) return QEN_ERR(std::move(err), getFullName(), "");
      if (!inside) {
        // Later pieces must use the first piece's quote: "ab" "cd" gives abcd, while "ab" 'cd'
        // gives ab and leaves the apostrophe for the next read.
        const bool allowedQuote = (c == '\'' || c == '"') && (pieces == 0 || c == quote);
        if (!allowedQuote) {
          if (pieces == 0)
            return QEN_ERR({}, getFullName(),
                           "@qenstr_CTextReader_parseStr_StringStartExpected String's starting quote expected (file '%1', line %2, pos %3).",
                           fileName, decimal(line), decimal(position));
          // When line feeds are blanks, pieces may stand on separate lines.
          if (c == 10 && setting) continue;
          if (c != 0) giveBack(c, line, position, firstOnLine);
          skipNextLineFeed = lineFeedSetting = setting;
          return {};
        }
        quote = c;
        if (!escaped) {
          if (pieces == 0 && anchor) *anchor = CTextAnchor{line, position, &fileName};
          // Comments are off inside a piece so a slash stays text; the earlier state returns at
          // the closing quote.
          commentsOff = true;
          inside = true;
          ++pieces;
          continue;
        }
      } else if (c == quote && !escaped) {
        commentsOff = commentsWereOff;
        break;
      }
      // Content. An escaped line feed is a character of the text; only a raw one ends the line.
      if (c == 10 && !escaped)
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading string (file '%1', line %2, pos %3).",
                       fileName, decimal(line), decimal(position));
      if (c == 0)
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading string (file '%1', line %2, pos %3).",
                       fileName, decimal(line), decimal(position));
      text += c;
    }
  }
}

}  // namespace qen
