// The URL opener: "open-url" hands its address to the desktop's opener, here a stand-in
// "xdg-open" on PATH that writes down the arguments it got: blanks become %20, everything else
// (an ampersand, characters beyond Latin-1) arrives unchanged as one argument, every run opens
// again, and a refused address only reaches the log.
#include "UI/CURLOpener.h"

#include <string>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "Core/CConsoleCapture.h"
#include "ViewAreaTestSupport.h"
#include "WebPageTestSupport.h"

namespace qen::test {
namespace {

class URLOpeners : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers);
  }

  /// An opener whose "url" is the UTF-8 text.
  CURLOpener* openerOf(const std::string& url) {
    auto* opener = make<CURLOpener>(root, "ui:url-opener", "opener");
    CString value;
    value.assignUTF8(reinterpret_cast<const unsigned char*>(url.c_str()));
    EXPECT_FALSE(opener->setAttribute("url", value, true));
    return opener;
  }
  std::vector<std::string> startsSeen(std::size_t count) const { return browser.startsSeen(count); }

  CConsoleCapture log;
  CStandInBrowser browser;
};

TEST_F(URLOpeners, TheAddressArrivesAsOneArgumentWithBlanksWrittenAsPercent20) {
  struct Case {
    const char* url;
    const char* arrives;
  };
  const Case cases[] = {
      {"https://example.org/a b", "https://example.org/a%20b"},
      {"https://example.org/x?a=1&b=2", "https://example.org/x?a=1&b=2"},
      {"https://example.org/caf\xc3\xa9/\xe2\x82\xac", "https://example.org/caf\xc3\xa9/\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    browser.forget();
    CURLOpener* opener = openerOf(c.url);
    CErrorCode err = opener->runEvent("open-url");
    EXPECT_FALSE(err) << lines(err);
    EXPECT_EQ(startsSeen(1), (std::vector<std::string>{std::string("1:") + c.arrives})) << c.url;
    opener->release();
  }
}

TEST_F(URLOpeners, EveryRunOpensThePageAgain) {
  CURLOpener* opener = openerOf("https://example.org/");
  ASSERT_FALSE(opener->runEvent("open-url"));
  ASSERT_FALSE(opener->runEvent("open-url"));
  EXPECT_EQ(startsSeen(2), (std::vector<std::string>{"1:https://example.org/", "1:https://example.org/"}));
}

TEST_F(URLOpeners, ARefusedAddressIsLoggedAndOpenURLStillSucceeds) {
  for (const char* url : {"", "file:///etc/passwd"}) {
    log.clear();
    CURLOpener* opener = openerOf(url);
    EXPECT_FALSE(opener->runEvent("open-url")) << url;
    EXPECT_EQ(logLines(log), (std::vector<std::string>{"Unable to open the web address '" + std::string(url) + "' // opener"}));
    opener->release();
  }
  EXPECT_TRUE(browser.neverStarted()) << "the opener was never started";
}

TEST(URLOpenerAddress, OnlyBlanksAreEncoded) {
  EXPECT_EQ(CRecorder::text(CURLOpener::encodeURL(" a b&c\\d ")), "%20a%20b&c\\d%20");
}

}  // namespace
}  // namespace qen::test
