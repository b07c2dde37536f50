#pragma once
// The result of every fallible operation. Errors are returned, never thrown: an empty code
// means success, otherwise the code owns an error record (CErrorCodeInfo). The code is
// move-only and [[nodiscard]], so an error can neither leak nor be dropped unnoticed; whoever
// holds a failed code passes it on (QEN_ERR), logs it (echoLines) or consumes it (isError).
#include "Core/CErrorCodeInfo.h"
#include "Core/CString.h"

namespace qen {

/// Owning handle of an error record; empty means success.
class [[nodiscard]] CErrorCode {
 public:
  /// Success.
  CErrorCode() noexcept = default;
  /// Takes ownership of a record (null means success).
  explicit CErrorCode(CErrorCodeInfo* info) noexcept : info(info) {}
  CErrorCode(CErrorCode&& other) noexcept : info(other.info) { other.info = nullptr; }
  /// Frees the record held so far, then takes over other's.
  CErrorCode& operator=(CErrorCode&& other) noexcept {
    if (this != &other) {
      reset();
      info = other.info;
      other.info = nullptr;
    }
    return *this;
  }
  CErrorCode(const CErrorCode&) = delete;
  CErrorCode& operator=(const CErrorCode&) = delete;
  /// Frees a record nobody consumed.
  ~CErrorCode() { reset(); }

  /// True when the code holds an error.
  explicit operator bool() const noexcept { return info != nullptr; }
  /// The record, still owned by this code; null on success.
  CErrorCodeInfo* get() const noexcept { return info; }
  CErrorCodeInfo* operator->() const noexcept { return info; }
  /// Hands the record to the caller, who must free it; the code becomes success.
  CErrorCodeInfo* release() noexcept {
    CErrorCodeInfo* const released = info;
    info = nullptr;
    return released;
  }
  /// Frees the record, if any; the code becomes success.
  void reset() noexcept {
    delete info;
    info = nullptr;
  }

 private:
  CErrorCodeInfo* info = nullptr;
};

/// Starts a record (previous is success) or extends previous: adds a message line when message
/// is not empty (its "@qenstr_key " prefix cut off, %1 to %5 filled with a1 to a5), an empty
/// first line when the record would start without one, then the location line
/// "file( line )" or "file( line ) // context", with file's extension dropped.
/// Call it through QEN_ERR, which supplies file and line. Marked cold: the compiler then moves
/// the paths that raise an error out of the code that runs, so what runs lies on fewer pages.
[[gnu::cold]] CErrorCode createErrorCode(CErrorCode previous, char const* file, int line, CString const& context,
                           CString const& message, CString const& a1 = CString::EmptyString,
                           CString const& a2 = CString::EmptyString, CString const& a3 = CString::EmptyString,
                           CString const& a4 = CString::EmptyString,
                           CString const& a5 = CString::EmptyString);

/// Consumes a code: false on success; on error frees the record and returns true.
bool isError(CErrorCode&& code) noexcept;
/// Consumes a code like isError(code), first emptying text and, on error, putting into it the
/// first line (allLines clear) or every line (allLines set), each followed by a line feed.
bool isError(CErrorCode&& code, CString& text, bool allLines);

/// The context of errors raised outside any object: always the empty string, so the location
/// line carries no object name.
inline CString const& getFullName() noexcept { return CString::EmptyString; }

}  // namespace qen

/// New error: QEN_ERR({}, context, "@qenstr_Class_method_Reason Text %1.", arg).
/// Pass on: if (auto err = f()) return QEN_ERR(std::move(err), context, "");
#define QEN_ERR(previous, context, ...) \
  ::qen::createErrorCode(previous, __FILE__, __LINE__, context, __VA_ARGS__)
