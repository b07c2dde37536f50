// The wave-file analysis with a progress window: reports every 1% of the frames (after every
// read for files under 100 frames), Cancel clicked in the window, the shared cancel flag set
// by another thread, and a window released while the analysis pumps the interface's events.
// The user's clicks arrive as work posted to the main loop.
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Core/CFileReader.h"
#include "ProgressTestSupport.h"
#include "SpectrumWaveTestSupport.h"
#include "UI/Controls/CProgressBar.h"
#include "UI/Controls/CSpectrum.h"
#include "WindowInputTestSupport.h"

namespace qen::test {
namespace {

/// A bar fill that remembers every "width" it is given.
class CBarFill : public CView {
 public:
  static CObject* create() { return new CBarFill; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CView::registerHandlers(handlers);
    handlers.regAttr("width", &_attrLogged);
  }
  static CErrorCode _attrLogged(CObject* object, CAttribute& attribute) {
    if (object->getInitStage() >= 3) Widths.push_back(narrow(attribute.getString()));
    return static_cast<CBarFill*>(object)->attrWidth(attribute);
  }
  static std::vector<std::string> Widths;
};
std::vector<std::string> CBarFill::Widths;

/// A file reader that runs beforeRead (when set) before each read of samples, on the reading
/// thread: a test holds the analysis there, outside the reports.
class CHeldFileReader : public CFileReader {
 public:
  CErrorCode readStreamed(void* data, int& count) override {
    if (beforeRead) beforeRead();
    return CFileReader::readStreamed(data, count);
  }
  std::function<void()> beforeRead;
};

class SpectrumWaveProgress : public WindowInputFixture {
 protected:
  void SetUp() override {
    WindowInputFixture::SetUp();
    addCreator("ui:progress-bar", &CProgressBar::create, &CProgressBar::registerHandlers);
    addCreator("test:bar-fill", &CBarFill::create, &CBarFill::registerHandlers);
    addCreator("test:spectrum", &CSpectrum::create, &CSpectrum::registerHandlers);
    CBarFill::Widths.clear();
    // The spectrum lives in a window of its own, which the tests never release.
    buildWindows({progressTemplate("test:bar-fill"),
                  windowNode("main", 100, 100, 300, 200, {}, {eventView("op", 20, 20, 50, 20)}),
                  windowNode("side", 400, 100, 300, 200, {},
                             {node("test:spectrum", "spec", overlayAt(0, 0, 256, 128, {{"is-static", "true"}}))})});
    CErrorCode err = CProgressBar::createProgressBar(get<CView>("ui.main.op"), bar, CString("Analysing"), true, false);
    ASSERT_FALSE(err) << lines(err);
    ASSERT_TRUE(bar);
    flag = bar->shareReleasedFlag();
  }
  /// Writes a mono file of frames frames and analyses it with N 64, no overlap.
  CErrorCode analyse(int frames, int n = 64) {
    writeWave(path, {noise(frames, 9)});
    file = loadWave(path);
    return get<CSpectrum>("ui.side.spec")->readFromWaveFile(*file, bar, 0, n, 0.0, 0.0, nullptr, 0, *flag);
  }
  void click(const char* name) {
    clickOn(rendererOf("ui.main.op.progress-bar"), get<CView>(std::string("ui.main.op.progress-bar.") + name));
  }

  testfiles::ScratchFolder folder;
  std::string path = folder.file("in.wav");
  std::unique_ptr<CWaveFile> file;
  CProgressBar* bar = nullptr;
  CPtrKeeper<CProgressBar::CReleasedFlag*> flag;
};

TEST_F(SpectrumWaveProgress, ReportsComeEveryPercentOfTheFrames) {
  // 1% is 10000 frames: every second read of 8192 frames reports.
  ASSERT_FALSE(analyse(1000000));
  ASSERT_EQ(CBarFill::Widths.size(), 61u);
  EXPECT_EQ(CBarFill::Widths[0], "1.6384%");
  EXPECT_EQ(CBarFill::Widths[1], "3.2768%");
  EXPECT_EQ(CBarFill::Widths.back(), "99.9424%");
}

TEST_F(SpectrumWaveProgress, FilesUnderOneHundredFramesReportAfterEveryRead) {
  // A frame of 16384 needs the read of the file and two reads past its end.
  ASSERT_FALSE(analyse(50, 1 << 14));
  EXPECT_EQ(CBarFill::Widths, (std::vector<std::string>{"100.0000%", "100.0000%"}));
}

TEST_F(SpectrumWaveProgress, CancelInTheWindowStopsAtTheNextReport) {
  loop.post([this] { click("cancel"); });
  ASSERT_FALSE(analyse(1000000));
  EXPECT_TRUE(bar->getIsCancelled());
  EXPECT_EQ(CBarFill::Widths.size(), 1u) << "the report after the click stopped the analysis";
  EXPECT_LT(file->framesTransferred, 1000000);
}

TEST_F(SpectrumWaveProgress, TheSharedFlagSetByAnotherThreadStopsTheAnalysis) {
  writeWave(path, {noise(1000000, 9)});
  CHeldFileReader reader;
  ASSERT_FALSE(reader.open(CString(path.c_str()), false));
  CWaveFile wave;
  ASSERT_FALSE(wave.loadFile(&reader));
  // The first report starts the other thread, which sets the flag once the report lets go of
  // the flag's mutex; the read after that report waits until it has, so the next report finds
  // the flag set however late the other thread runs.
  CProgressBar::CReleasedFlag shared(*flag);
  std::promise<void> flagSet;
  std::future<void> flagSetSeen = flagSet.get_future();
  std::thread other;
  loop.post([&] {
    other = std::thread([&shared, &flagSet] {
      shared.set(true);
      flagSet.set_value();
    });
    reader.beforeRead = [&flagSetSeen] { flagSetSeen.wait(); };
  });
  CErrorCode err = get<CSpectrum>("ui.side.spec")->readFromWaveFile(wave, bar, 0, 64, 0.0, 0.0, nullptr, 0, *flag);
  ASSERT_TRUE(other.joinable()) << "the analysis reported";
  other.join();
  ASSERT_FALSE(err) << lines(err);
  EXPECT_FALSE(bar->getIsCancelled());
  EXPECT_EQ(CBarFill::Widths.size(), 1u) << "the report after the flag was set stopped the analysis";
  EXPECT_LT(wave.framesTransferred, 1000000) << "the analysis stopped before the end";
}

TEST_F(SpectrumWaveProgress, AWindowReleasedDuringAReportEndsTheAnalysisCleanly) {
  loop.post([this] { get<CView>("ui.main")->release(); });
  ASSERT_FALSE(analyse(1000000));
  EXPECT_TRUE(flag->get());
  EXPECT_EQ(CBarFill::Widths.size(), 1u);
  EXPECT_FALSE(root->findObject("ui.main"));
}

}  // namespace
}  // namespace qen::test
