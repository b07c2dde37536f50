// A control surface saves the points of its current layer to CSV files and loads them back:
// curves through "ui-param-xy" with the ends added, bands through the separate parameters,
// as one undo entry; the file dialogs; files that cannot be read or written change nothing.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ScriptFolder.h"
#include "ScriptedChooserSupport.h"
#include "SurfaceOnAudioTestSupport.h"
#include "UI/CCSVTable.h"
#include "UI/CMinMax.h"
#include "UI/CViewCommand.h"

namespace qen::test {
namespace {

using Outcome = CFileChooser::COutcome;

// Fixture for CSV load and save on a control surface. SetUp defines seven single-group parameters,
// each bridged as "ui.<name>", plus two min-max objects and an error tally. The helpers build a
// curve or band surface, write and read files in a script folder, and run the load and save events
// directly. They also read the points back as text and list the undo entries added since a given
// moment.
class SurfaceCsv : public SurfaceOnAudioFixture {
 protected:
  void SetUp() override {
    SurfaceOnAudioFixture::SetUp();
    addCreator("ui:min-max", &CMinMax::create, &CMinMax::registerHandlers);
    addCreator("ui:view-command", &CViewCommand::create, &CObject::registerHandlers);
    // The scripted chooser factory is installed before any surface exists, so every file dialog a
    // test opens lands in CScriptedChooser::Live; the old factory is kept for TearDown.
    previousFactory = CFileChooser::setFactory(&CScriptedChooser::make);
    // Element size 2 makes the defaults three x/y pairs: (20, 0), (1000, 5) and (20000, 0). These
    // are the three rows a saved curve is expected to contain.
    ranged("curve", "Curve", 2, "20 -30", "20000 30", "20 0,1000 5,20000 0");
    ranged("free", "Freeform", 1, "0", "1", "0");
    // Five values each, but the band surface uses only two points. Its first two frequencies, 1000
    // and 100, carry gains 1 and 2, bandwidth 1, dyn 4 and mode 3.
    ranged("bx", "Frequency", 1, "20", "20000", "1000,100,50,60,70");
    ranged("by", "Gain", 1, "-30", "30", "1,2,3,4,5");
    ranged("bbw", "Bandwidth", 1, "0", "10", "1,1,1,1,1");
    ranged("bdyn", "Dyn", 1, "-10", "10", "4,4,4,4,4");
    ranged("bmode", "Filter", 1, "2", "10", "3,3,3,3,3");
    makeNeighbours();
    // These are the objects the layers reach as "^^mmx" and "^^mmy". Their limits equal the curve
    // parameter's range of 20..20000 and -30..30.
    rangeX = make<CMinMax>(ui, "ui:min-max", "mmx");
    rangeY = make<CMinMax>(ui, "ui:min-max", "mmy");
    limits(rangeX, 20, 20000);
    limits(rangeY, -30, 30);
    // Each error command sends "count" to this tally, so seen.size() is the number of failed loads
    // or saves.
    errors = make<CEventTally>(ui, "test:tally", "errors");
  }
  void TearDown() override {
    // Pending loop work runs while the scripted factory is still installed; only then is the
    // previous factory put back.
    loop.pump();
    CFileChooser::setFactory(previousFactory);
    SurfaceOnAudioFixture::TearDown();
  }
  /// A parameter "plugin.<name>" of one group for all, range lo..hi, and its bridge "ui.<name>".
  void ranged(const char* name, const char* visualName, int esize, const char* lo, const char* hi, const char* defaults) {
    const std::string full = std::string("plugin.") + name;
    CAudioParamInfo& info = named(floatInfo(full.c_str(), defaults, esize), visualName);
    // Min and max are parsed before the defaults are stored. Any parse error ends this helper
    // through ASSERT_FALSE, and in a void helper that returns only from the helper, not from the
    // test.
    CErrorCode err = info.parseMinMaxValues(lo, hi);
    ASSERT_FALSE(err) << lines(err);
    // Every value shares one group, so the defaults' comma-separated entries become points of a
    // single parameter.
    info.storageInfo.isSingleGroup = true;
    err = info.defaultStorage.parseValues(defaults, info);
    ASSERT_FALSE(err) << lines(err);
    define(full.c_str(), info);
    bridge(name, full.c_str());
  }
  static void limits(CMinMax* range, double lo, double hi) {
    CAttribute attribute;
    attribute = lo;
    // attrMin and attrMax return an error code; false means the limit was taken.
    ASSERT_FALSE(range->attrMin(attribute));
    attribute = hi;
    ASSERT_FALSE(range->attrMax(attribute));
  }
  /// The surface with its error commands, which count on the tally "errors".
  CControlSurface* surfaceOf(const char* format, bool isSimpleXY) {
    // "^interface-client" points at the fixture's interface client. The table format comes from
    // the caller, and "0" is the format under which nothing loads or saves.
    Attrs attrs = {{"interface-client", "^interface-client"}, {"csv-table-format", format}};
    if (isSimpleXY) attrs.push_back({"is-simple-xy-param-mode", "true"});
    // Added for both surface kinds, not only in simple-XY mode.
    attrs.push_back({"is-simple-xy-ignore-minmax", "true"});
    CControlSurface* cs = makeSurface(attrs);
    // The tally's full name is used, so the commands find it from inside the surface.
    const std::string target = CRecorder::text(errors->getFullName());
    for (const char* event : {"error-csv-load", "error-csv-save"}) {
      CEventParams params = paramsOf({{"on-event", event}, {"run-event", "count"}, {"run-event-target", target.c_str()}});
      CObject* command = nullptr;
      // One ui:view-command child per error event, named after the event, each forwarding to the
      // tally.
      CErrorCode err = cs->createChild(command, "ui:view-command", event, false, &params);
      EXPECT_FALSE(err) << lines(err);
    }
    return cs;
  }
  /// A simple-XY surface whose layer "curve" keeps its points in "curve" (and its freeform flag in "free").
  CControlSurface* curveSurface(const char* format = "1") {
    CControlSurface* cs = surfaceOf(format, true);
    CControlSurfaceLayer* layer =
        makeLayer(cs, "curve", {{"is-editable", "true"}, {"min-max-x", "^^mmx"}, {"min-max-y", "^^mmy"}});
    param(layer, "ui-param-xy", {{"bridge", "^^^curve"}});
    param(layer, "ui-param-freeform-drawing", {{"bridge", "^^^free"}});
    // settleSurface lets the new layer read its bridged values before a test inspects or changes
    // them.
    settleSurface(cs);
    return cs;
  }
  /// A surface whose counted layer "band" (at most three points, two in use) keeps its points
  /// in "bx", "by", "bbw", "bdyn" and "bmode".
  CControlSurface* bandSurface(const char* format = "2") {
    CControlSurface* cs = surfaceOf(format, false);
    CControlSurfaceLayer* layer =
        makeLayer(cs, "band", {{"is-editable", "true"}, {"min-max-x", "^^mmx"}, {"min-max-y", "^^mmy"}});
    // The count is a simple attribute: 2 points are in use and at most 3 are allowed. This is why
    // bands() returns two rows at first and a load keeps no more than three.
    param(layer, "ui-param-count",
          {{"is-simple-attr", "true"}, {"shared-attribute-value", "2"}, {"simple-max-value", "3"}});
    param(layer, "ui-param-x", {{"bridge", "^^^bx"}});
    param(layer, "ui-param-y", {{"bridge", "^^^by"}});
    param(layer, "ui-param-bw", {{"bridge", "^^^bbw"}});
    param(layer, "ui-param-dyn", {{"bridge", "^^^bdyn"}});
    param(layer, "ui-param-filter-mode", {{"bridge", "^^^bmode"}});
    settleSurface(cs);
    return cs;
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = files.path(name);
    // Binary mode writes "\r\n" and ";" exactly as given; nothing is translated.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(files.path(name), std::ios::binary);
    // The whole file is read in binary, so the "\r\n" line ends a save writes can be compared byte
    // for byte.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  /// Runs event with "path" (the folder, ending in "/") and "filename" as the dialog's answer carries them.
  static CErrorCode perform(CControlSurface* cs, const char* event, const std::string& folder, const std::string& name) {
    CEventParams params = paramsOf({{"path", folder.c_str()}, {"filename", name.c_str()}});
    return cs->runEvent(CString(event), params);
  }
  CErrorCode load(CControlSurface* cs, const std::string& name) {
    // The folder gets its trailing "/" here, as perform expects.
    return perform(cs, "perform-csv-load", files.folder + "/", name);
  }
  /// The curve's points as "frequency:value" with two decimals.
  static std::vector<std::string> curve(CControlSurface* cs) {
    std::vector<std::string> result;
    CUIParam* xy = cs->layers[0].paramXY;
    // getElementCount(-1) is the number of x/y pairs. For the defaults that is 3, giving
    // "20.00:0.00", "1000.00:5.00" and "20000.00:0.00".
    for (int i = 0; i < xy->getElementCount(-1); ++i) {
      const CSubDouble v = xy->getRealValue(i, -1);
      result.push_back(CRecorder::text(CString::ftos(v[0], 2)) + ":" + CRecorder::text(CString::ftos(v[1], 2)));
    }
    return result;
  }
  /// The band layer's points in use as "frequency gain bandwidth dyn mode".
  static std::vector<std::string> bands(CControlSurface* cs) {
    std::vector<std::string> result;
    const CCSLayerStruct& layer = cs->layers[0];
    // The count parameter is rounded to an int, so a stored 2.0 gives two rows.
    const int count = int(std::lround(double(layer.paramCount->getRealValue(0, -1))));
    for (int i = 0; i < count; ++i) {
      std::string row;
      // Columns follow this list: x, y, bw, dyn, filter mode. For example, "300.00 5.00 0.50 4.00
      // 2.00".
      for (CUIParam* p : {layer.paramX, layer.paramY, layer.paramBW, layer.paramDyn, layer.paramFilterMode})
        row += (row.empty() ? "" : " ") + CRecorder::text(CString::ftos(double(p->getRealValue(i, -1)), 2));
      result.push_back(row);
    }
    return result;
  }
  std::vector<std::string> entriesSince(std::size_t before) {
    // Settling first lets pending undo entries reach the history before it is read.
    settle();
    const std::vector<std::string> names = historyNames();
    // The start is clamped to the history's size, so a history shorter than before yields an empty
    // list instead of an iterator past the end.
    return std::vector<std::string>(names.begin() + std::ptrdiff_t(std::min(before, names.size())), names.end());
  }

  ScriptFolder files{"kadrin-surface-csv"};
  CFileChooser::CFactory previousFactory = nullptr;
  CMinMax* rangeX = nullptr;
  CMinMax* rangeY = nullptr;
  CEventTally* errors = nullptr;
};

TEST_F(SurfaceCsv, ACurveFileLoadsWithItsEndsAddedAsOneUndoEntry) {
  CControlSurface* cs = curveSurface();
  // One row uses "," and the other ";", both ending in "\r\n". The result also gains the two ends
  // at 20 and 20000 with value 0.
  write("c.csv", "100,3\r\n1000;-2\r\n");
  const std::size_t before = historyNames().size();
  CErrorCode err = load(cs, "c.csv");
  ASSERT_FALSE(err) << lines(err);
  settle();
  EXPECT_EQ(curve(cs), (std::vector<std::string>{"20.00:0.00", "100.00:3.00", "1000.00:-2.00", "20000.00:0.00"}));
  // The group undo names a record that changed one parameter after that parameter.
  EXPECT_EQ(entriesSince(before), std::vector<std::string>{"Curve change"});
  EXPECT_TRUE(errors->seen.empty());
}

TEST_F(SurfaceCsv, CurveRowsOfOneFrequencyKeepTheLastAndOutsideRowsAreSkipped) {
  CControlSurface* cs = curveSurface();
  // Traced: 500.000 and 500.005 count as one frequency, and the later row wins (500.01:2). 19.99
  // and 20000.01 lie outside 20..20000. "abc" is no number, "600" has one cell, and "# 700,1" is
  // skipped. "20,4" and "20000,5" set the ends' values instead of the added zeros.
  write("c.csv", "500.000,1\n19.99,7\n500.005,2\n20000.01,7\nabc,7\n600\n# 700,1\n20,4\n20000,5");
  ASSERT_FALSE(load(cs, "c.csv"));
  settle();
  EXPECT_EQ(curve(cs), (std::vector<std::string>{"20.00:4.00", "500.01:2.00", "20000.00:5.00"}))
      << "the last line, without line end, is read too";
}

TEST_F(SurfaceCsv, ALoadSwitchesFreeformDrawingOffFirst) {
  CControlSurface* cs = curveSurface();
  // Freeform drawing is turned on and confirmed before the load, so the check after it shows the
  // load switched it off.
  ASSERT_FALSE(cs->setFreeformDrawingMode(0, true));
  settle();
  ASSERT_TRUE(cs->layers[0].isFreeformDrawing);
  write("c.csv", "100,3\n");
  ASSERT_FALSE(load(cs, "c.csv"));
  settle();
  EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
  // The points are 20, 100 and 20000.
  EXPECT_EQ(curve(cs).size(), 3u);
}

TEST_F(SurfaceCsv, BandRowsGiveEveryParameterAndShortRowsTheirDefaults) {
  CControlSurface* cs = bandSurface();
  // "2000,-6,2,1,7" fills all five parameters and "300,5,0.5" fills three. "x,1,1" and "400,bad,1"
  // are dropped, and the two kept rows come out sorted by frequency.
  write("b.csv", "2000,-6,2,1,7\n300,5,0.5\nx,1,1\n400,bad,1\n");
  const std::size_t before = historyNames().size();
  ASSERT_FALSE(load(cs, "b.csv"));
  settle();
  // The three-cell row: the dyn parameter's default and "Peaking", which this filter
  // parameter's converter does not know (its minimum).
  EXPECT_EQ(bands(cs), (std::vector<std::string>{"300.00 5.00 0.50 4.00 2.00", "2000.00 -6.00 2.00 1.00 7.00"}));
  // Several parameters changed, so the single group entry is named "CSV file load" rather than
  // after one parameter.
  EXPECT_EQ(entriesSince(before), std::vector<std::string>{"CSV file load"});
}

TEST_F(SurfaceCsv, RecordsBeyondTheLayersMostPointsAreDropped) {
  CControlSurface* cs = bandSurface();
  // The file lists 500 first, yet the kept three are 100, 200 and 300. The rows are sorted before
  // any beyond the third are dropped.
  write("b.csv", "500,1,1\n100,1,1\n400,1,1\n200,1,1\n300,1,1\n");
  ASSERT_FALSE(load(cs, "b.csv"));
  settle();
  const std::vector<std::string> loaded = bands(cs);
  ASSERT_EQ(loaded.size(), 3u) << "at most three points";
  EXPECT_EQ(loaded[0].substr(0, 6), "100.00");
  EXPECT_EQ(loaded[2].substr(0, 6), "300.00");
}

TEST_F(SurfaceCsv, AFileThatCannotBeReadRunsTheErrorCommandAndKeepsThePoints) {
  CControlSurface* cs = curveSurface();
  const std::vector<std::string> points = curve(cs);
  const std::size_t before = historyNames().size();
  // One byte over CCSVTable::MaxFileSize; the other case is a file that does not exist.
  write("big.csv", std::string(std::size_t(CCSVTable::MaxFileSize) + 1, '1'));
  for (const char* name : {"missing.csv", "big.csv"}) {
    errors->seen.clear();
    CErrorCode err = load(cs, name);
    // The event itself reports no error; the failure shows only as one count on the tally.
    ASSERT_FALSE(err) << lines(err);
    settle();
    EXPECT_EQ(errors->seen.size(), 1u) << name;
    EXPECT_EQ(curve(cs), points) << name;
  }
  EXPECT_TRUE(entriesSince(before).empty());
}

TEST_F(SurfaceCsv, ASaveWritesOneRowPerPointSortedByFrequency) {
  CControlSurface* cs = bandSurface();
  ASSERT_FALSE(perform(cs, "perform-csv-save", files.folder + "/", "b.csv"));
  // Traced from the defaults: points (1000, gain 1) and (100, gain 2) with bw 1, dyn 4 and mode 3
  // are written sorted as the 100 row, then the 1000 row, each ending in "\r\n".
  EXPECT_EQ(read("b.csv"), "100.00,2.00,1.00,4.00,3.00\r\n1000.00,1.00,1.00,4.00,3.00\r\n");
}

TEST_F(SurfaceCsv, ASavedCurveLoadsBackTheSame) {
  CControlSurface* cs = curveSurface();
  ASSERT_FALSE(perform(cs, "perform-csv-save", files.folder + "/", "c.csv"));
  EXPECT_EQ(read("c.csv"), "20.00,0.00\r\n1000.00,5.00\r\n20000.00,0.00\r\n");
  const std::vector<std::string> saved = curve(cs);
  // Loading a different file first makes the final equality depend on reading c.csv, not on points
  // left unchanged.
  write("other.csv", "20,0\n20000,0\n");
  ASSERT_FALSE(load(cs, "other.csv"));
  settle();
  ASSERT_NE(curve(cs), saved);
  ASSERT_FALSE(load(cs, "c.csv"));
  settle();
  EXPECT_EQ(curve(cs), saved);
}

TEST_F(SurfaceCsv, AFailedSaveRunsTheErrorCommandAndLeavesTheTargetAsItWas) {
  CControlSurface* cs = bandSurface();
  // A folder in the target's place: the new file cannot be renamed over it.
  std::filesystem::create_directory(files.path("b.csv"));
  write("b.csv/inside", "kept");
  CErrorCode err = perform(cs, "perform-csv-save", files.folder + "/", "b.csv");
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(errors->seen.size(), 1u);
  EXPECT_EQ(read("b.csv/inside"), "kept");
  int entries = 0;
  // Only the b.csv folder may remain in the script folder; a count of 1 means no temporary file
  // was left.
  for (const auto& entry : std::filesystem::directory_iterator(files.folder)) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1) << "no new file is left behind";

  errors->seen.clear();
  // A folder that does not exist is the second way a save fails, again counted once.
  ASSERT_FALSE(perform(cs, "perform-csv-save", files.folder + "/no-such-folder/", "b.csv"));
  EXPECT_EQ(errors->seen.size(), 1u);
}

TEST_F(SurfaceCsv, FormatZeroNeitherLoadsNorSaves) {
  // With format "0" the load and the save both return no error, yet the points stay, no file
  // appears and no error is counted.
  CControlSurface* cs = curveSurface("0");
  const std::vector<std::string> points = curve(cs);
  write("c.csv", "100,3\n");
  ASSERT_FALSE(load(cs, "c.csv"));
  ASSERT_FALSE(perform(cs, "perform-csv-save", files.folder + "/", "out.csv"));
  settle();
  EXPECT_EQ(curve(cs), points);
  EXPECT_FALSE(std::filesystem::exists(files.path("out.csv")));
  EXPECT_TRUE(errors->seen.empty());
}

TEST_F(SurfaceCsv, TheDialogsAskForCsvFilesAndTheirAnswersLoadAndSave) {
  CControlSurface* cs = curveSurface();
  // runEvent("csv-save") only opens a dialog; the pump lets the scripted chooser be created and
  // recorded in Live.
  ASSERT_FALSE(cs->runEvent("csv-save"));
  loop.pump();
  ASSERT_FALSE(CScriptedChooser::Live.empty());
  EXPECT_TRUE(CScriptedChooser::Live.back()->request.isSave);
  EXPECT_EQ(CScriptedChooser::Live.back()->request.extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(CScriptedChooser::Live.back()->request.descriptions, std::vector<std::string>{"Comma-separated values file"});
  // The answer has no extension, and the file written is "saved.csv".
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, files.path("saved")));
  loop.pump();
  EXPECT_EQ(read("saved.csv"), "20.00,0.00\r\n1000.00,5.00\r\n20000.00,0.00\r\n");

  write("in.csv", "100,3\n");
  ASSERT_FALSE(cs->runEvent("csv-load"));
  loop.pump();
  ASSERT_FALSE(CScriptedChooser::Live.empty());
  EXPECT_FALSE(CScriptedChooser::Live.back()->request.isSave);
  EXPECT_EQ(CScriptedChooser::Live.back()->request.extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(CScriptedChooser::Live.back()->request.descriptions, std::vector<std::string>{"Comma-separated values file"});
  // The load dialog's answer already ends in ".csv" and loads the one-row file, giving the ends
  // plus (100, 3).
  ASSERT_TRUE(CScriptedChooser::answer(Outcome::Chosen, files.path("in.csv")));
  loop.pump();
  settle();
  EXPECT_EQ(curve(cs), (std::vector<std::string>{"20.00:0.00", "100.00:3.00", "20000.00:0.00"}));
}

}  // namespace
}  // namespace qen::test
