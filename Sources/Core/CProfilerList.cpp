#include "Core/CProfilerList.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "Core/CTextReader.h"
#include "Core/CTextWriter.h"
#include "Core/CSystem.h"
#include "Core/InitOrder.h"

namespace qen {

__attribute__((init_priority(InitOrder::System))) CString CProfilerList::ListFileName;

CString CProfilerList::getUserListFileName() {
  CString folder;
  if (!CSystem::getUserPreferencesFolder(folder)) return CString();
  return folder + "/" + ListFileTitle;
}

CString const* CProfilerList::getName(int id) const {
  auto* node = namesById.findNode(id);
  return node ? node->value : nullptr;
}

void CProfilerList::enter(CString const& name, int id) {
  auto* node = idsByName.findNode(name);
  if (node) {
    // A name listed again takes the new id; its old id no longer names it.
    auto* old = namesById.findNode(node->value);
    if (old && old->value == &node->key && node->value != id) namesById.erase(node->value);
  } else {
    node = idsByName.insertNode(name);
  }
  node->value = id;
  namesById[id] = &node->key;
  if (id > maximumId) maximumId = id;
}

int CProfilerList::lowestFreeId() const {
  std::vector<int> used;
  used.reserve(std::size_t(idsByName.count));
  for (auto it = idsByName.begin(); it != idsByName.end(); ++it)
    if (it.value() >= 0) used.push_back(it.value());
  std::sort(used.begin(), used.end());
  int id = 0;
  for (const int taken : used) {
    if (taken > id) break;
    if (taken == id) ++id;
  }
  return id;
}

int CProfilerList::getId(CString const& name) {
  if (auto* node = idsByName.findNode(name)) return node->value;
  // A list file may hold the largest int as an id; there is no id after it, so the new name
  // takes the lowest id no name uses (programs sharing the file read the same ids).
  const int id = maximumId < INT_MAX ? maximumId + 1 : lowestFreeId();
  auto* node = idsByName.insertNode(name);
  node->value = id;
  namesById[id] = &node->key;
  if (id > maximumId) maximumId = id;
  return id;
}

CErrorCode CProfilerList::load(int timeoutMs) {
  namesById.clear();
  idsByName.clear();
  maximumId = -1;
  file.reset();
  if (ListFileName.isEmpty()) return {};

  file = new CFileReader;
  if (auto err = file->open(ListFileName, true)) {
    file.reset();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  bool locked = false;
  if (auto err = file->lock(locked, timeoutMs, 10)) {
    file.reset();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (!locked) {
    auto err = file->close();
    file.reset();
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
    return QEN_ERR({}, getFullName(), "@qenstr_CProfilerList_open File was not locked.");
  }

  CTextReader reader;
  if (auto err = reader.open(*file)) {
    file.reset();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  reader.setLineFeedsAreBlanks(false);
  // Fields end at ";" (also empty ones) and at a line end (only when not empty); the first
  // field of a line is the id, the second the name, later ones are dropped.
  CString field;
  CString name;
  int id = 0;
  int fields = 0;
  for (;;) {
    const int c = reader.readNextChar();
    const bool lineEnd = c == 10 || c == 0;
    if (c == ';' || (lineEnd && !field.isEmpty())) {
      if (fields == 0)
        id = field.getInt(0, nullptr);
      else if (fields == 1)
        name = field;
      ++fields;
      field.assign("", 0);
    } else if (!lineEnd) {
      field += c;
    }
    if (lineEnd) {
      if (fields > 0) enter(name, id);
      fields = 0;
      id = 0;
      name.assign("", 0);
      if (c == 0) break;
    }
  }

  if (timeoutMs < 0) {
    auto err = file->close();
    file.reset();
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CProfilerList::store() {
  CTextWriter writer;
  if (file) {
    auto err = writer.open(*file);
    file.reset();
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (ListFileName.isEmpty()) {
    return {};
  } else if (auto err = writer.open(ListFileName)) {
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  for (auto it = idsByName.begin(); it != idsByName.end(); ++it) {
    if (auto err = writer.writeLine(CString::itos(it.value(), 0, 10) + ";" + it.key()))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = writer.close()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
