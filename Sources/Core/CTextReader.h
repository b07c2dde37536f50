#pragma once
// Character reader for parsers of text formats: the whole file in memory, handed out one
// character at a time with line and column, with comments, escapes and leading blanks removed,
// and two token readers for identifiers and quoted strings.
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Core/CTextEncoding.h"

namespace qen {

class CFileReader;
class CPosInputStream;

/// Where a token or comment began, for messages. The file name belongs to the reader.
struct CTextAnchor {
  std::int32_t line = 0;
  std::int32_t position = 0;
  CString const* fileName = nullptr;
};

/// Reads a text and hands it out character by character. Lines count from 1, columns from 1
/// with tab stops at multiples of 4. Blanks and tabs at the start of a line are never returned,
/// nor are carriage returns. Line feeds are white space (swallowed) unless switched off.
/// Comments are /* ... */ (not nested) and // to the end of the line; //$ starts a special block
/// handed to processSpecialBlock. Every syntax error names the file, line and column. After an
/// error the reader is abandoned. One thread.
class CTextReader : public CCheckedObject {
 public:
  /// A character given back to the reader, read again before any new one.
  struct CLeftChar {
    std::int32_t code;
    std::int32_t line;
    std::int32_t position;
    bool firstOnLine;
  };

  /// An empty reader (no text, UTF-8): every read gives the end.
  CTextReader();
  virtual ~CTextReader();
  CTextReader(const CTextReader&) = delete;
  CTextReader& operator=(const CTextReader&) = delete;

  /// Reads the whole of an open file into memory and starts at its beginning; the file's name
  /// is used in messages. Errors of the file are returned.
  CErrorCode open(CFileReader& file);
  /// The same for any positioned stream, named name in messages.
  CErrorCode open(CPosInputStream& stream, CString const& name);

  /// Selects how the bytes are decoded from here on (UTF-8 after open).
  void setEncoding(ETextEncoding encoding) noexcept { encoding_ = encoding; }
  /// True (the default): line feeds are white space and swallowed; false: they are returned
  /// as the character 10.
  void setLineFeedsAreBlanks(bool blanks) noexcept { lineFeedSetting = skipNextLineFeed = blanks; }

  /// The next raw character (blank skipping and the line-feed rule, no comments or escapes);
  /// 0 at the end of the text, also at a zero character, which ends the text.
  int readNextChar();
  /// The next character with comments removed and backslash escapes resolved; 0 at the end.
  CErrorCode readChar(int& code);
  /// Reads one identifier: a letter, underscore, extra1 or extra2 (0: none), then also digits.
  /// Blanks before it are skipped; anchor (may be null) receives its start.
  CErrorCode parseId(CString& id, CTextAnchor* anchor, int extra1, int extra2);
  /// Reads one string of one or more adjacent pieces, each in the quote character of the first
  /// (double quote or apostrophe), and joins them; anchor (may be null) receives the start.
  CErrorCode parseStr(CString& text, CTextAnchor* anchor);
  /// Reads exactly count hexadecimal digits (4 or 8), or one or more when count is -1, into
  /// code (32 bits kept); errors name the anchor.
  CErrorCode readHex(int count, int& code, CTextAnchor const& anchor);
  /// Skips to the end of a block comment begun at anchor.
  CErrorCode skipCommentBlock(CTextAnchor const& anchor);
  /// Gives a character back; the next read returns it with this line, position and flag.
  void giveBack(int code, int line, int position, bool firstOnLine);

  /// Line of the character last read, from 1.
  int getLine() const noexcept { return line; }
  /// Column of the character last read, from 1.
  int getPosition() const noexcept { return position; }
  /// True when the character last read was the first after the blanks of its line.
  bool isFirstOnLine() const noexcept { return firstOnLine; }
  /// True when the character last returned by readChar came from a backslash sequence.
  bool isEscaped() const noexcept { return escaped; }
  /// The name used in messages.
  CString const& getFileName() const noexcept { return fileName; }

 protected:
  /// Called after the characters //$ with comments off; reads the block. The base drops the
  /// rest of the line, its line feed included.
  virtual CErrorCode processSpecialBlock();

 private:
  // Decodes the next character of the text; 0 at its end (the end then stays).
  int decodeChar();

  bool atLineStart = true;
  bool commentsOff = false;
  bool firstOnLine = false;
  CString fileName;
  ETextEncoding encoding_ = TextEncodingUTF8;
  CByteBuffer text;
  unsigned char const* readPos = nullptr;
  std::int32_t remaining = 0;
  std::int32_t line = 1;
  std::int32_t position = 0;
  bool newLinePending = false;
  bool lineStartPending = true;
  bool inSpecialBlock = false;
  bool skipNextLineFeed = true;
  bool lineFeedSetting = true;
  bool escaped = false;
  CArray<CLeftChar, 32> givenBack;
};

}  // namespace qen
