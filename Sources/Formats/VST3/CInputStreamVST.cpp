/*
 * Adapts the host's IBStream reads to the framework's two read forms: read demands every byte
 * asked, while readStreamed takes whatever the host delivered up to the request. Both check the
 * count and the stream before calling the host, and both turn every refusal into a named error.
 */
#include "Formats/VST3/CInputStreamVST.h"

#include "pluginterfaces/base/ibstream.h"

using Steinberg::int32;
using Steinberg::tresult;

namespace qen {

CErrorCode CInputStreamVST::read(void* data, int count) {
  if (count < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CInputStreamVST_read_NegativeCount Negative count %1 while reading the host stream.",
                   CString::itos(count, 0, 10));
  if (count == 0) return {};
  if (!stream) return QEN_ERR({}, getFullName(), "@qenstr_CInputStreamVST_read_NoStream No host stream to read from.");
  // -1 stays when the host does not say what it delivered: then nothing counts as read.
  int32 delivered = -1;
  const tresult result = stream->read(data, count, &delivered);
  if (result != Steinberg::kResultOk)
    return QEN_ERR({}, getFullName(), "@qenstr_CInputStreamVST_read_Failed Reading %1 bytes from the host stream failed (result %2).",
                   CString::itos(count, 0, 10), CString::itos(result, 0, 10));
  // A host that leaves delivered at -1, or reports success with 60 of 100 bytes, lands here, so a
  // partial read is never taken for a whole one.
  if (delivered != count)
    return QEN_ERR({}, getFullName(), "@qenstr_CInputStreamVST_read_Short The host stream delivered %1 of %2 bytes.",
                   CString::itos(delivered, 0, 10), CString::itos(count, 0, 10));
  return {};
}

CErrorCode CInputStreamVST::readStreamed(void* data, int& count) {
  const int wanted = count;
  // Zeroed before any check, so every error return below leaves count at 0.
  count = 0;
  if (wanted < 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStreamVST_readStreamed_NegativeCount Negative count %1 while reading the host stream.",
                   CString::itos(wanted, 0, 10));
  if (wanted == 0) return {};
  if (!stream)
    return QEN_ERR({}, getFullName(), "@qenstr_CInputStreamVST_readStreamed_NoStream No host stream to read from.");
  int32 delivered = -1;
  const tresult result = stream->read(data, wanted, &delivered);
  // Checked before the result: -1 means the host never said what it delivered, and a number above
  // wanted would claim more than the buffer was given for.
  if (delivered < 0 || delivered > wanted)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStreamVST_readStreamed_BadCount The host stream reported %1 bytes read of %2 asked (result %3).",
                   CString::itos(delivered, 0, 10), CString::itos(wanted, 0, 10), CString::itos(result, 0, 10));
  // A failure that still delivered bytes is not an error: asked 100, the host fails with 40
  // delivered, and count becomes 40. Only a failure with nothing delivered is reported.
  if (result != Steinberg::kResultOk && delivered == 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CInputStreamVST_readStreamed_Failed Reading %1 bytes from the host stream failed (result %2).",
                   CString::itos(wanted, 0, 10), CString::itos(result, 0, 10));
  count = delivered;
  return {};
}

}  // namespace qen
