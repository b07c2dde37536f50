#pragma once
// Reads a text file line by line through one fixed buffer, so files of any length need
// bounded memory. The caller chooses the encoding when it opens the file.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CTextEncoding.h"

namespace qen {

class CInputStream;

/// Line reader over a file. Lines end at a line feed; carriage returns are dropped wherever
/// they stand. Malformed UTF-8 is repaired silently. One thread.
class CTextReaderLine {
 public:
  /// Size of the read buffer, the most one refill asks of the file.
  static constexpr int BufferSize = 16384;

  /// Turns bytes of the stream into code points; base of the four decoders.
  class CCharReader : public CCheckedObject {
   public:
    /// Moves the undecoded bytes to the buffer's start and appends what the stream delivers
    /// (nothing at its end). Stream errors are returned.
    CErrorCode fillBuffer();
    /// Takes the next unit of the unit's size in the machine's byte order, refilling when fewer
    /// bytes remain; got is false at the end (a last incomplete unit is ignored).
    template <typename Unit>
    CErrorCode readUnit(Unit& unit, bool& got);

    CInputStream* stream = nullptr;
    CByteBuffer* buffer = nullptr;
    unsigned char const* readPos = nullptr;
    std::int32_t remaining = 0;
  };
  /// UTF-8; a sequence split by the buffer's end is completed after the refill.
  class CCharReaderUTF8 : public CCharReader {
   public:
    /// The next code point, 0 at the end.
    CErrorCode decodeNextChar(int& code);
  };
  /// One byte per character.
  class CCharReaderASCII : public CCharReader {
   public:
    /// The next byte, 0 at the end.
    CErrorCode decodeNextChar(int& code);
  };
  /// One 16-bit unit per character; a last odd byte is ignored.
  class CCharReader16 : public CCharReader {
   public:
    /// The next unit (0 to 65535), 0 at the end.
    CErrorCode decodeNextChar(int& code);
  };
  /// One 32-bit unit per character; a last incomplete unit is ignored.
  class CCharReader32 : public CCharReader {
   public:
    /// The next unit, 0 at the end.
    CErrorCode decodeNextChar(int& code);
  };

  /// Collects the code points of one line; one per encoding.
  class CLineReaderBase : public CCheckedObject {
   public:
    virtual ~CLineReaderBase() = default;
    /// Reads from stream through buffer, starting with an empty buffer.
    virtual void setStream(CInputStream* stream, CByteBuffer* buffer) = 0;
    /// Sets line to the next line and terminator to 10 (a line feed ended it) or 0 (the end
    /// of the file, or a zero character of the 8-, 16- and 32-bit encodings).
    virtual CErrorCode readLine(CString& line, int& terminator) = 0;
  };
  /// The line collector over one decoder.
  template <class Decoder>
  class CLineReader : public CLineReaderBase, public Decoder {
   public:
    void setStream(CInputStream* stream, CByteBuffer* buffer) override;
    CErrorCode readLine(CString& line, int& terminator) override;
  };
  class CLineReaderUTF8 : public CLineReader<CCharReaderUTF8> {};
  class CLineReaderASCII : public CLineReader<CCharReaderASCII> {};
  class CLineReader16 : public CLineReader<CCharReader16> {};
  class CLineReader32 : public CLineReader<CCharReader32> {};

  CTextReaderLine() = default;
  ~CTextReaderLine();
  CTextReaderLine(const CTextReaderLine&) = delete;
  CTextReaderLine& operator=(const CTextReaderLine&) = delete;

  /// Opens fileName for reading in the given encoding (ETextEncoding); an unknown encoding and
  /// the file's errors are returned. A file open before is closed.
  CErrorCode open(CString const& fileName, int encoding);
  /// Reads the next line (see CLineReaderBase::readLine). Read until terminator is 0: the
  /// last line of a file without a final line feed comes with terminator 0.
  CErrorCode readLine(CString& line, int& terminator);

 private:
  std::int32_t encoding = -1;
  CByteBuffer buffer;
  CFileReader file;
  CPtrKeeper<CLineReaderBase*> lineReader;
};

}  // namespace qen
