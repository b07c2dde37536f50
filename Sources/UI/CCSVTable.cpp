#include "UI/CCSVTable.h"

#include <cstdlib>

#include "Core/CArray.h"
#include "Core/CFileReader.h"
#include "Core/CTextReaderLine.h"

namespace qen {

int CCSVTable::addRow() {
  rows.add();
  return rows.getItemCount() - 1;
}

void CCSVTable::addValue(int row, int column, const CString& text) {
  if (row < 0 || row >= rows.getItemCount() || column < 0) return;
  CStructArray<CString, 32>& cells = rows[row];
  while (cells.getItemCount() <= column) cells.add();
  cells[column] = text;
}

CString CCSVTable::getValue(int row, int column) const {
  if (row < 0 || row >= rows.getItemCount()) return CString();
  const CStructArray<CString, 32>& cells = rows[row];
  if (column < 0 || column >= cells.getItemCount()) return CString();
  return cells[column];
}

int CCSVTable::getCellCount(int row) const {
  return row < 0 || row >= rows.getItemCount() ? 0 : rows[row].getItemCount();
}

int CCSVTable::csvsortfunc(const void* a, const void* b) {
  const double ka = static_cast<const CSortItem*>(a)->key;
  const double kb = static_cast<const CSortItem*>(b)->key;
  return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

int CCSVTable::csvsortfunc_desc(const void* a, const void* b) { return -csvsortfunc(a, b); }

void CCSVTable::sortBy(int column, bool ascending) {
  const int count = rows.getItemCount();
  if (count < 2) return;
  CArray<CSortItem, 32> items;
  for (int i = 0; i < count; ++i) {
    CSortItem& item = items.add();
    item.key = getValue(i, column).getDouble(0);
    item.row = i;
  }
  std::qsort(&items[0], std::size_t(count), sizeof(CSortItem), ascending ? &csvsortfunc : &csvsortfunc_desc);
  CStructArray<CStructArray<CString, 32>, 32> sorted;
  for (int i = 0; i < count; ++i) sorted.add() = std::move(rows[items[i].row]);
  rows = std::move(sorted);
}

CString CCSVTable::getAsString() const {
  CString text;
  for (int r = 0; r < rows.getItemCount(); ++r) {
    const CStructArray<CString, 32>& cells = rows[r];
    for (int c = 0; c < cells.getItemCount(); ++c) {
      if (c > 0) text += ",";
      const CString& cell = cells[c];
      // An empty sole cell unquoted would be an empty line, which a reader skips.
      const bool quoted = cell.findChar(',') >= 0 || cell.findChar(';') >= 0 || cell.findChar('"') >= 0 ||
                          cell.findChar('#') >= 0 || (cell.isEmpty() && cells.getItemCount() == 1);
      if (!quoted) {
        text += cell;
        continue;
      }
      CString inner = cell;
      inner.replace("\"", "\"\"");
      text += "\"";
      text += inner;
      text += "\"";
    }
    text += "\r\n";
  }
  return text;
}

// The grammar of a line: cells end at "," or ";" outside quotes; a double quote opens or closes
// a quoted part, and a quote that opens right after one closed in the same cell stands for
// itself ("" inside quotes is one double quote); "#" outside quotes ends the line; cells are
// trimmed.
void CCSVTable::addLine(const CString& line) {
  const int row = addRow();
  int column = 0;
  CString cell;
  bool inQuotes = false, quoteClosed = false;
  for (int i = 0; i < line.getLength(); ++i) {
    const int ch = int(line[i]);
    if (ch == '"') {
      if (!inQuotes) {
        inQuotes = true;
        if (quoteClosed) {
          cell += '"';
          quoteClosed = false;
        }
      } else {
        inQuotes = false;
        quoteClosed = true;
      }
    } else if (inQuotes) {
      cell += ch;
      quoteClosed = false;
    } else if (ch == ',' || ch == ';') {
      addValue(row, column++, cell.trim());
      cell.clear();
      // A quote that closed the last cell says nothing about the next one.
      quoteClosed = false;
    } else if (ch == '#') {
      break;
    } else {
      cell += ch;
    }
  }
  addValue(row, column, cell.trim());
}

bool CCSVTable::loadFromFile(const CString& path, CErrorCode* why) {
  auto fail = [&](CErrorCode err) {
    if (why) *why = std::move(err);
    return false;
  };
  {
    // The size first, so that a huge file is refused before any of it is held in memory.
    CFileReader probe;
    if (auto err = probe.open(path, false)) return fail(QEN_ERR(std::move(err), getFullName(), ""));
    long long size = 0;
    if (auto err = probe.getSize(size)) return fail(QEN_ERR(std::move(err), getFullName(), ""));
    if (size > MaxFileSize)
      return fail(QEN_ERR({}, getFullName(), "@qenstr_CCSVTable_loadFromFile_TooLarge CSV file '%1' is too large.", path));
  }
  CTextReaderLine reader;
  if (auto err = reader.open(path, TextEncodingUTF8)) return fail(QEN_ERR(std::move(err), getFullName(), ""));
  CCSVTable read;
  for (;;) {
    CString line;
    int terminator = 0;
    if (auto err = reader.readLine(line, terminator)) {
      for (int i = 0; i < read.rows.getItemCount(); ++i) rows.add() = std::move(read.rows[i]);
      return fail(QEN_ERR(std::move(err), getFullName(), ""));
    }
    // A last line without a line feed counts like the others.
    const CString trimmed = line.trim();
    if (!trimmed.isEmpty() && trimmed[0] != '#') {
      if (read.rows.getItemCount() >= MaxRows)
        return fail(QEN_ERR({}, getFullName(), "@qenstr_CCSVTable_loadFromFile_TooManyRows CSV file '%1' has too many rows.",
                            path));
      read.addLine(trimmed);
    }
    if (terminator == 0) break;
  }
  for (int i = 0; i < read.rows.getItemCount(); ++i) rows.add() = std::move(read.rows[i]);
  return true;
}

}  // namespace qen
