// Stored sets of every kind, cut at every length and with bytes flipped across them, read
// from buffers and from embedded resources in place: each load fails cleanly or keeps only
// checked data. Meant to run under AddressSanitizer too, where a read past the data shows.
#include <gtest/gtest.h>

#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

/// Fails the test unless the set, whatever its load gave, holds only data drawing may trust.
void expectOnlyCheckedData(const CDataSet& set, const char* what, std::size_t at) {
  SCOPED_TRACE(std::string(what) + " at " + std::to_string(at));
  if (auto* images = dynamic_cast<const CImageSet*>(&set)) expectTrustworthy(*images);
  if (auto* brushes = dynamic_cast<const CBrushSet*>(&set)) expectTrustworthy(*brushes);
  if (auto* palette = dynamic_cast<const CPalette*>(&set)) {
    for (auto it = palette->getColors().begin(); it != palette->getColors().end(); ++it)
      ASSERT_TRUE(it.value().getTable()) << "a kept colour has its table";
  }
}

/// Loads bytes into a new set through a buffer and through an embedded resource.
void loadBothWays(const CSetKind& kind, const Bytes& bytes, bool mustFail, const char* what, std::size_t at) {
  auto fromBuffer = kind.make();
  CErrorCode err = loadFromBytes(*fromBuffer, bytes);
  if (mustFail) {
    EXPECT_TRUE(err) << kind.name << " " << what << " at " << at;
  }
  expectOnlyCheckedData(*fromBuffer, kind.name, at);

  CScopedResource resource("test/damaged.set", bytes);
  auto inPlace = kind.make();
  err = inPlace->loadSet(CString("test/damaged.set"));
  if (mustFail) {
    EXPECT_TRUE(err) << kind.name << " " << what << " in place at " << at;
  }
  expectOnlyCheckedData(*inPlace, kind.name, at);
}

TEST(ResourceSetCorruption, EveryCutFailsCleanly) {
  CScopedInterfaceScale scale(1.0);
  for (const CSetKind& kind : setKinds()) {
    const Bytes bytes = kind.storedSample();
    for (std::size_t length = 0; length < bytes.size(); ++length)
      loadBothWays(kind, Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)), true, "cut", length);
    loadBothWays(kind, bytes, false, "whole", bytes.size());
  }
}

TEST(ResourceSetCorruption, FlippedBytesFailOrKeepOnlyCheckedData) {
  CScopedInterfaceScale scale(1.0);
  for (const CSetKind& kind : setKinds()) {
    const Bytes bytes = kind.storedSample();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      for (unsigned char mask : {0x01, 0x80, 0xFF}) {
        Bytes damaged = bytes;
        damaged[at] ^= mask;
        loadBothWays(kind, damaged, false, "flip", at);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace qen::test
