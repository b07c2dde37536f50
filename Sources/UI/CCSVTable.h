#pragma once
// A small table of text cells read from and written to comma-separated text: the point tables
// that a control surface imports and exports.
#include "Core/CErrorCode.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

/// Rows of text cells; rows may differ in length. Interface thread only.
class CCSVTable {
 public:
  /// Files larger than this are refused by loadFromFile; a point table is a few kilobytes.
  static constexpr long long MaxFileSize = 4 * 1024 * 1024;
  /// loadFromFile refuses a file that holds more rows than this.
  static constexpr int MaxRows = 65536;

  /// One row during a sort: the numeric key of its column and where the row stood.
  struct CSortItem {
    double key = 0;
    int row = 0;
  };

  /// An empty table.
  CCSVTable() = default;
  CCSVTable(const CCSVTable&) = delete;
  CCSVTable& operator=(const CCSVTable&) = delete;

  /// Appends an empty row; its index.
  int addRow();
  /// Sets a cell, first extending the row with empty cells; nothing for a row outside the table.
  void addValue(int row, int column, const CString& text);
  /// The cell's text, or an empty text outside the table or the row.
  CString getValue(int row, int column) const;
  /// The number of cells of a row; 0 outside the table.
  int getCellCount(int row) const;
  /// The number of rows.
  int getRowCount() const noexcept { return rows.getItemCount(); }
  /// Orders the rows by the column read as a number (0 when missing or not a number), ascending
  /// or descending. The order of rows with equal keys is not defined.
  void sortBy(int column, bool ascending);
  /// The whole table as CSV text: cells joined by ",", a cell holding ",", ";", a double quote or
  /// "#" quoted (inner quotes doubled), as is the empty cell of a row of one cell, every row ended
  /// by "\r\n".
  CString getAsString() const;
  /// Appends the rows of a UTF-8 CSV file (see the source for the grammar; "," and ";" both
  /// separate, "#" starts a comment). False when the file cannot be opened or read, is larger
  /// than MaxFileSize or holds more than MaxRows rows; why, when given, then receives the error.
  /// Rows read before a read error stay; a refused file adds none.
  bool loadFromFile(const CString& path, CErrorCode* why = nullptr);

  /// Three-way comparisons of two sort items' keys: ascending, and its negation.
  static int csvsortfunc(const void* a, const void* b);
  static int csvsortfunc_desc(const void* a, const void* b);

 private:
  // Splits one trimmed line into cells and appends it as a row.
  void addLine(const CString& line);

  CStructArray<CStructArray<CString, 32>, 32> rows;
};

}  // namespace qen
