// The CSV table behind the control surface's point files: writing cells with quotes where
// needed, reading lines with both separators, quotes and comments, sorting by a numeric column,
// and refusing files it cannot or should not read.
#include "UI/CCSVTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "ScriptFolder.h"

namespace qen::test {
namespace {

// Converts a CString to std::string through CRecorder::text, so the expectations compare and print
// plain strings.
std::string text(const CString& value) { return CRecorder::text(value); }

/// The table's rows, each as its cells joined by "|".
std::vector<std::string> rowsOf(const CCSVTable& table) {
  std::vector<std::string> result;
  for (int r = 0; r < table.getRowCount(); ++r) {
    std::string row;
    // A row of one empty cell and a row with no cells both come out as "", so comparisons built on
    // rowsOf cannot tell them apart.
    for (int c = 0; c < table.getCellCount(r); ++c) row += (c ? "|" : "") + text(table.getValue(r, c));
    result.push_back(row);
  }
  return result;
}

class CSVFiles : public ::testing::Test {
 protected:
  /// Writes bytes to a file of the folder; its path.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = folder.path(name);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned; binary mode keeps "\r\n" bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  /// Loads a file of these bytes into a new table; its rows (the result goes to loaded).
  std::vector<std::string> load(const std::string& bytes) {
    CCSVTable table;
    // Each call rewrites the same t.csv and reads it into a fresh table, so rows from an earlier
    // load in a loop never carry over.
    loaded = table.loadFromFile(CString(file("t.csv", bytes).c_str()));
    return rowsOf(table);
  }
  ScriptFolder folder{"kadrin-csv"};
  // Holds the result of the latest load() only; direct loadFromFile calls do not change it.
  bool loaded = false;
};

TEST(CCSVTable, CellsAreSetAnywhereAndReadBackEmptyOutside) {
  CCSVTable table;
  EXPECT_EQ(table.getRowCount(), 0);
  EXPECT_EQ(table.addRow(), 0);
  // Writing column 2 of an empty row pads columns 0 and 1 with empty cells.
  table.addValue(0, 2, CString("c"));
  // Row 5 does not exist, so this write is dropped rather than creating rows; the count stays 1.
  table.addValue(5, 0, CString("ignored"));
  EXPECT_EQ(table.getCellCount(0), 3) << "the row grew with empty cells";
  EXPECT_EQ(text(table.getValue(0, 2)), "c");
  EXPECT_EQ(text(table.getValue(0, 0)), "");
  // Reads past a row's cells or past the last row give an empty string rather than failing.
  EXPECT_EQ(text(table.getValue(0, 9)), "");
  EXPECT_EQ(text(table.getValue(3, 0)), "");
  EXPECT_EQ(table.getRowCount(), 1);
}

TEST(CCSVTable, CellsWithSeparatorsQuotesOrNumberSignsAreQuotedAndEveryRowEndsWithCRLF) {
  CCSVTable table;
  // Each cell carries one quoting trigger (comma, double quote, semicolon, leading '#'), while "
  // plain " keeps its spaces and stays unquoted; inner quotes come out doubled.
  const char* cells[] = {"1,5", "say \"hi\"", "a;b", "#7", " plain "};
  for (const char* cell : cells) table.addValue(table.addRow(), 0, CString(cell));
  table.addValue(0, 1, CString("x"));
  EXPECT_EQ(text(table.getAsString()),
            "\"1,5\",x\r\n\"say \"\"hi\"\"\"\r\n\"a;b\"\r\n\"#7\"\r\n plain \r\n");
}

TEST(CCSVTable, SortByOrdersByTheNumericColumnBothWays) {
  CCSVTable table;
  // Keys compare as numbers: "abc" has no numeric value and counts as 0, and "1e3" is 1000, so it
  // sorts after "100" instead of before it as text would.
  const char* keys[] = {"100", "20.5", "abc", "1e3", "-3"};
  for (const char* key : keys) {
    const int row = table.addRow();
    table.addValue(row, 0, CString("r"));
    table.addValue(row, 1, CString(key));
  }
  table.addRow();  // no cell in the column: key 0
  // Ascending keys: -3, 0, 0, 20.5, 100, 1000.
  table.sortBy(1, true);
  std::vector<std::string> order;
  for (int r = 0; r < table.getRowCount(); ++r) order.push_back(text(table.getValue(r, 1)));
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(order[0], "-3");
  // The two rows with key 0 tie, and their order after sorting is not fixed, so either order
  // passes.
  EXPECT_TRUE((order[1] == "abc" && order[2] == "") || (order[1] == "" && order[2] == "abc")) << "both key 0";
  EXPECT_EQ(std::vector<std::string>(order.begin() + 3, order.end()), (std::vector<std::string>{"20.5", "100", "1e3"}));
  // Descending reverses the keys to 1000, 100, 20.5, 0, 0, -3.
  table.sortBy(1, false);
  EXPECT_EQ(text(table.getValue(0, 1)), "1e3");
  EXPECT_EQ(text(table.getValue(1, 1)), "100");
  EXPECT_EQ(text(table.getValue(5, 1)), "-3");
}

TEST_F(CSVFiles, LinesSplitAtCommasAndSemicolonsWithQuotesAndComments) {
  struct Row {
    const char* line;
    const char* cells;
  };
  // Each input line is paired with the one row it must give: quotes keep separators and '#' as
  // text, '#' outside quotes starts a comment, doubled quotes become one, and spaces and tabs
  // around cells are trimmed, even inside quotes.
  const Row rows[] = {
      {"1;2,3", "1|2|3"},
      {"\"1,5\",x", "1,5|x"},
      {"12 # a comment, with a comma", "12"},
      {"\"say \"\"hi\"\"\"", "say \"hi\""},
      {"\" padded \" , b ", "padded|b"},
      {"a,,b", "a||b"},
      {"\"#\",1", "#|1"},
      {"\tx\t", "x"},
  };
  for (const Row& row : rows) {
    const std::vector<std::string> read = load(std::string(row.line) + "\n");
    EXPECT_TRUE(loaded) << row.line;
    // The expected vector holds a single joined string, so each line must give exactly one row.
    EXPECT_EQ(read, std::vector<std::string>{row.cells}) << row.line;
  }
}

TEST_F(CSVFiles, EmptyAndCommentLinesAreSkippedAndCarriageReturnsDropped) {
  // Traced: "# header", the blank line, "   " and "  # note" give no rows; "20,1\r" loses its CR;
  // in "30,\r2\r" the stray CR inside the line is dropped as well, leaving "30|2".
  EXPECT_EQ(load("# header\r\n\r\n   \n20,1\r\n  # note\n30,\r2\r\n"), (std::vector<std::string>{"20|1", "30|2"}));
  EXPECT_TRUE(loaded);
}

TEST_F(CSVFiles, ALastLineWithoutALineFeedIsRead) {
  EXPECT_EQ(load("20,1\n30,2"), (std::vector<std::string>{"20|1", "30|2"}));
  EXPECT_TRUE(loaded);
  // A file of one cell with no line feed at all still gives a row.
  EXPECT_EQ(load("5"), std::vector<std::string>{"5"});
}

TEST_F(CSVFiles, WideCharactersArriveWhole) {
  // These are the three UTF-8 bytes of code point 0x20AC, which the checks below expect as a
  // single character.
  const std::vector<std::string> read = load("\xE2\x82\xAC,1\n");
  ASSERT_EQ(read.size(), 1u);
  CCSVTable table;
  // load() read into a local table, so the same t.csv is read again here to inspect the cell
  // itself.
  ASSERT_TRUE(table.loadFromFile(CString(folder.path("t.csv").c_str())));
  EXPECT_EQ(table.getValue(0, 0).getLength(), 1);
  EXPECT_EQ(table.getValue(0, 0)[0], 0x20ACu);
}

TEST_F(CSVFiles, ARoundTripGivesTheSameCells) {
  CCSVTable table;
  const std::vector<std::vector<const char*>> cells = {
      {"20.0", "0.0"}, {"1,5", "a \"b\" c", "x;y"}, {""}, {"#hash", "", "end"}, {"", ""}, {"only"}, {""}};
  for (const auto& row : cells) {
    const int r = table.addRow();
    for (std::size_t c = 0; c < row.size(); ++c) table.addValue(r, int(c), CString(row[c]));
  }
  const std::vector<std::string> written = rowsOf(table);
  // getAsString output is written to a file and parsed again; the two must agree cell for cell.
  EXPECT_EQ(load(text(table.getAsString())), written);
  EXPECT_TRUE(loaded);
}

TEST_F(CSVFiles, AMissingFileFailsWithAnErrorAndAddsNothing) {
  CCSVTable table;
  // The row added before the failed load must survive it.
  table.addValue(table.addRow(), 0, CString("kept"));
  CErrorCode why;
  EXPECT_FALSE(table.loadFromFile(CString(folder.path("none.csv").c_str()), &why));
  EXPECT_TRUE(why);
  EXPECT_EQ(rowsOf(table), std::vector<std::string>{"kept"});
}

TEST_F(CSVFiles, AFileTooLargeOrWithTooManyRowsIsRefusedWhole) {
  CCSVTable table;
  CErrorCode why;
  // One byte over MaxFileSize, which is enough to refuse the file.
  const std::string big = file("big.csv", std::string(std::size_t(CCSVTable::MaxFileSize) + 1, 'x'));
  EXPECT_FALSE(table.loadFromFile(CString(big.c_str()), &why));
  ASSERT_TRUE(why);
  CString message;
  isError(std::move(why), message, false);
  EXPECT_NE(text(message).find("too large"), std::string::npos) << text(message);

  std::string many;
  // The loop runs MaxRows + 1 times, one line more than allowed.
  for (int i = 0; i <= CCSVTable::MaxRows; ++i) many += "1\n";
  const std::string manyPath = file("many.csv", many);
  EXPECT_FALSE(table.loadFromFile(CString(manyPath.c_str()), &why));
  ASSERT_TRUE(why);
  isError(std::move(why), message, false);
  EXPECT_NE(text(message).find("too many rows"), std::string::npos) << text(message);
  // Refused whole: no rows from the file are added, not even the first MaxRows.
  EXPECT_EQ(table.getRowCount(), 0);
}

}  // namespace
}  // namespace qen::test
