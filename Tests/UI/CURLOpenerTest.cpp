// The URL opener: "open-url" hands its address to the desktop's opener, here a stand-in
// "xdg-open" on PATH that writes down the arguments it got: blanks become %20, everything else
// (an ampersand, characters beyond Latin-1) arrives unchanged as one argument, every run opens
// again, and a refused address only reaches the log.
#include "UI/CURLOpener.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "Core/CConsoleCapture.h"
#include "ViewAreaTestSupport.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;

class URLOpeners : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("ui:url-opener", &CURLOpener::create, &CURLOpener::registerHandlers);
    char name[] = "/tmp/kadrin-url-opener-XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    folder = name;
    received = folder + "/received";
    // One line per start: the number of arguments, a colon, then the first argument.
    const std::string script = folder + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '" << received << "'\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    ObjectFixture::TearDown();
  }

  /// An opener whose "url" is the UTF-8 text.
  CURLOpener* openerOf(const std::string& url) {
    auto* opener = make<CURLOpener>(root, "ui:url-opener", "opener");
    CString value;
    value.assignUTF8(reinterpret_cast<const unsigned char*>(url.c_str()));
    EXPECT_FALSE(opener->setAttribute("url", value, true));
    return opener;
  }
  /// The lines the stand-in wrote once it has been started count times (the starts run on
  /// their own, so they are waited for, at most half a minute), sorted.
  std::vector<std::string> startsSeen(std::size_t count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) {
      lines.clear();
      std::ifstream file(received);
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  CConsoleCapture log;
  std::string folder;
  std::string received;
  std::string savedPath;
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
    fs::remove(received);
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
  EXPECT_FALSE(fs::exists(received)) << "the opener was never started";
}

TEST(URLOpenerAddress, OnlyBlanksAreEncoded) {
  EXPECT_EQ(CRecorder::text(CURLOpener::encodeURL(" a b&c\\d ")), "%20a%20b&c\\d%20");
}

}  // namespace
}  // namespace qen::test
