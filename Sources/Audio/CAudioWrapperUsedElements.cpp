// The plug-in wrapper's fit of the preset data a host gives to the elements the instance uses.
// A state is outside input (hand-made, another plug-in's or version's) and may hold more
// elements of a parameter than the instance has a use for. Kept, they would stay in the values,
// and the host's later change of the element it automates would no longer cover the state's
// change of the parameter: the audio side could take the state's value after the host's.
#include <algorithm>
#include <utility>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace qen {

namespace {

// Writes a failure that leaves the data as it came to the log; true when there was one.
bool logged(CErrorCode err) {
  if (!err) return false;
  err->echoLines();
  return true;
}

}  // namespace

int CAudioWrapper::usedElementCount(const CAudioParam& param, int g, const CAudioParamStorageInfo& layout,
                                    int defaultCount) const {
  int count = -1;
  for (int i = 0; i < extParamList->getCount(); ++i) {
    const CAudioExtParam* ext = (*extParamList)[i];
    if (ext->getParam() == &param && ext->getGroup() == g)
      count = std::max({count, ext->getElementIndex() + 1, defaultCount});
  }
  if (count < 0) return -1;
  // A process that reads every element lets the parameter grow.
  const int read = param.getReadElementCount(g, layout);
  return read < 0 ? -1 : std::max(count, read);
}

bool CAudioWrapper::fitItemToUsedElements(CAudioParam& param, CAudioPresetItem& item) const {
  CAudioParamStorageInfo layout;
  int defaultCount = 0;
  {
    CAudioParamSync sync(&param, nullptr);
    if (!param.getInfo()) return false;
    layout = sync.getStorage().getInfo();
    defaultCount = sync.getStorage().getDefElementCount();
  }
  CMemoryReader reader(item);
  CString storedName;
  CAudioParamStorage stored;
  stored.setInfo(layout);
  // An item that cannot be read fails the activation, which reports it.
  if (isError(reader.readString(storedName)) || isError(stored.load(reader))) return false;
  bool cut = false;
  for (int i = 0; i < extParamList->getCount(); ++i) {
    const CAudioExtParam* ext = (*extParamList)[i];
    const int g = ext->getGroup();
    if (ext->getParam() != &param || g < 0 || g >= stored.getGroupCount()) continue;
    const int used = usedElementCount(param, g, layout, defaultCount);
    if (used < 0 || stored.getElementCount(g) <= used) continue;
    stored.cutGroup(g, used);
    cut = true;
  }
  if (!cut) return false;
  CWriteSeqBuffer out(256);
  CErrorCode err = out.writeString(storedName);
  if (!err) err = stored.store(out, -1);
  if (!err) err = out.moveToBuffer(item);
  return !logged(std::move(err));
}

bool CAudioWrapper::fitToUsedElements(CAudioPreset& preset) const {
  if (!extParamList || !masterRegistry) return false;
  const CString& prefix = masterRegistry->getHierarchyPrefix();
  bool cut = false;
  for (int i = 0; i < extParamList->getCount(); ++i) {
    CAudioParam* param = (*extParamList)[i]->getParam();
    if (!param || param->getName().getLength() <= prefix.getLength() || !param->getName().isBeginningEqual(prefix))
      continue;
    bool fitted = false;  // by an earlier host parameter of it
    for (int j = 0; j < i && !fitted; ++j) fitted = (*extParamList)[j]->getParam() == param;
    if (fitted) continue;
    auto* node = preset.items.findNode(param->getName().substr(prefix.getLength()));
    if (node && fitItemToUsedElements(*param, node->value)) cut = true;
  }
  return cut;
}

bool CAudioWrapper::fitToUsedElements(const CByteBuffer& payload, bool preset, CByteBuffer& fitted) const {
  CMemoryReader reader(payload);
  CWriteSeqBuffer out(16384);
  // A payload that cannot be read fails its activation, which reports it.
  if (preset) {
    CAudioPreset read;
    if (isError(read.importData(reader)) || !fitToUsedElements(read)) return false;
    if (logged(read.exportData(out))) return false;
  } else {
    CAudioPresetBank read;
    if (isError(read.importData(reader))) return false;
    bool cut = false;
    for (int i = 0; i < read.getItemCount(); ++i)
      if (fitToUsedElements(read[i])) cut = true;
    if (!cut || logged(read.exportData(out))) return false;
  }
  return !logged(out.moveToBuffer(fitted));
}

}  // namespace qen
