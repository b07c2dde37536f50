#include "Formats/VST3/COutputStreamVST.h"

#include "pluginterfaces/base/ibstream.h"

using Steinberg::int32;
using Steinberg::tresult;

namespace qen {

CErrorCode COutputStreamVST::write(const void* data, int count) {
  if (count < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputStreamVST_write_NegativeCount Negative count %1 while writing the host stream.",
                   CString::itos(count, 0, 10));
  if (count == 0) return {};
  if (!stream) return QEN_ERR({}, getFullName(), "@qenstr_COutputStreamVST_write_NoStream No host stream to write to.");
  // -1 stays when the host does not say what it took: then nothing counts as written.
  int32 taken = -1;
  // The SDK's stream interface takes a non-const buffer; it only reads from it.
  const tresult result = stream->write(const_cast<void*>(data), count, &taken);
  if (result != Steinberg::kResultOk)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputStreamVST_write_Failed Writing %1 bytes to the host stream failed (result %2).",
                   CString::itos(count, 0, 10), CString::itos(result, 0, 10));
  if (taken != count)
    return QEN_ERR({}, getFullName(), "@qenstr_COutputStreamVST_write_Short The host stream took %1 of %2 bytes.",
                   CString::itos(taken, 0, 10), CString::itos(count, 0, 10));
  return {};
}

}  // namespace qen
