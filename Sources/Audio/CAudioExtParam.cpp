// Host-automation parameters: host values in, reports of every other change out.
#include "Audio/CAudioExtParam.h"

#include <pthread.h>

#include <cmath>

#include "Audio/CAudioBlockCounter.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUpdateData.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"

namespace qen {

namespace {

// The converter of position 0 of param's description, or null without one.
const CAudioParamConverter* converterOf(const CAudioParam* param) {
  const CAudioParamInfo* info = param ? param->getInfo() : nullptr;
  return info ? info->getConverter(0) : nullptr;
}

}  // namespace

CObject* CAudioExtParam::create() { return new CAudioExtParam; }

CAudioExtParam::~CAudioExtParam() { setUpdateNotifier(nullptr, nullptr); }

CErrorCode CAudioExtParam::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  lastAutomationValue.store(0.0, std::memory_order_relaxed);
  hostBridge = nullptr;
  cptr<CAudioParamCollector*> found;
  if (auto err = findObjectByAttr(found, "param-collector", true)) return QEN_ERR(std::move(err), getFullName(), "");
  collector = found;
  extName = getStringAttribute("ext-name");
  if (extName.isEmpty() || extName.getLength() > MaxExtNameLength)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                   extName);
  elementIndex = getIntAttribute("element-index");
  group = getIntAttribute("group");
  param = collector->getParam(getStringAttribute("param-name"));
  setUpdateNotifier(collector, param);
  CAudioParamSync sync(param, nullptr);
  updateAutomationValue(sync);
  return {};
}

void CAudioExtParam::releaseListeners() {
  setUpdateNotifier(nullptr, nullptr);
  CObject::releaseListeners();
}

bool CAudioExtParam::isProcessingThread() const noexcept {
  const CAudioEnv* env = collector ? collector->getEnv() : nullptr;
  return env && env->isAudioThread();
}

void CAudioExtParam::setAutomationValueFromHost(double value) {  // main thread or audio thread
  if (!param || std::isnan(value)) return;
  // The host is outside input: a value beyond 0..1 would leave the parameter's range.
  value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
  if (isProcessingThread()) {
    // Waiting here for an interface edit or a delivery to the interface is a dropout.
    if (!handOff.hand(value, param, collector, this, applyHandedOff, this))
      collector->getEnv()->handOffsWaiting.store(true, std::memory_order_relaxed);
    return;
  }
  CAudioParamSync sync(param, nullptr);
  // A value the audio thread could not apply yet came before this one.
  handOff.drop();
  applyHostValue(value, sync);
}

bool CAudioExtParam::applyHandedOffValue() {  // audio thread
  return handOff.apply(param, collector, this, applyHandedOff, this);
}

bool CAudioExtParam::settleHandedOffValue() { return handOff.settle(param, applyHandedOff, this); }

void CAudioExtParam::applyHandedOff(void* self, double value, CAudioParamSync& sync) {  // audio thread
  static_cast<CAudioExtParam*>(self)->applyHostValue(value, sync);
}

void CAudioExtParam::applyHostValue(double value, CAudioParamSync& sync) {
  if (!echoes.isEmpty() && isEcho(value)) return;
  if (hostCopy) hostCopy->store(value, std::memory_order_relaxed);
  if (value == lastAutomationValue.load(std::memory_order_relaxed)) return;
  lastAutomationValue.store(value, std::memory_order_relaxed);
  const CAudioParamConverter* converter = converterOf(param);
  const CAudioParamStorage& values = sync.getStorage();
  // Only parameters of one value per element are exposed.
  if (!converter || values.getInfo().esize != 1) return;
  const double real = converter->convertAutomationToReal(*param->getInfo(), 0, value);
  // A change beyond the group's end is widened by setElements with the default elements of the
  // gap, so the host's element and the ones missing before it arrive in one change.
  CAudioParamChangeData change;
  change.group = group;
  change.first = elementIndex;
  change.count = 1;
  change.isTruncating = false;
  change.source = this;
  change.storageInfo = values.getInfo();
  change.values = &real;
  change.data = &values.getData();
  CAudioParamDist dist;
  // Its own change is not news to this object: when nobody else listens, nothing is sent.
  dist.sendingListener = this;
  param->setElements(change, &sync, dist);
}

// Out of line: a host that sends nothing back pays one test of the list for it.
[[gnu::noinline]] bool CAudioExtParam::isEcho(double value) noexcept {
  // A value the host was told, sent back: the parameter keeps what it holds, the same value or
  // a newer step of an edit that went on, which the host is told in turn, and reads it back.
  if (!echoes.isEcho(value, hostMark())) return false;
  if (hostCopy) hostCopy->store(lastAutomationValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return true;
}

void CAudioExtParam::noteToldToHost(double value) {
  if (!param) return;
  CAudioParamSync sync(param, nullptr);
  // A change of the host's own replaced it on its way: the host, told the value after all, sends
  // it back as news, and the parameter takes it, ending at what the host was told last.
  if (value != lastAutomationValue.load(std::memory_order_relaxed)) return;
  echoes.add(value, hostMark());
}

CAudioExtParamEchoes::CHostMark CAudioExtParam::hostMark() const noexcept {
  if (!hostBlocks) return CAudioExtParamEchoes::CHostMark::of(0, 0, CAudioExtParamEchoes::now());
  return CAudioExtParamEchoes::CHostMark::of(hostBlocks->mark(), hostBlocks->stopCount(), CAudioExtParamEchoes::now());
}

double CAudioExtParam::defaultRealValue(CAudioParamSync& sync) const {
  const CAudioParamStorage& values = sync.getStorage();
  const int n = values.getDefElementCount();
  if (n == 0) return 0.0;
  return values.getDefElements()[std::int64_t(elementIndex >= 0 && elementIndex < n ? elementIndex : 0) *
                                 values.getInfo().esize];
}

bool CAudioExtParam::getRealValueOf(double value, double& real, CAudioParamStorageInfo& layout) {
  if (!param || std::isnan(value)) return false;
  value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
  CAudioParamSync sync(param, nullptr);
  const CAudioParamConverter* converter = converterOf(param);
  const CAudioParamStorage& values = sync.getStorage();
  if (!converter || values.getInfo().esize != 1) return false;
  real = converter->convertAutomationToReal(*param->getInfo(), 0, value);
  layout = values.getInfo();
  return true;
}

double CAudioExtParam::getDefAutomationValue() {
  if (!param) return 0.5;
  CAudioParamSync sync(param, nullptr);
  const CAudioParamConverter* converter = converterOf(param);
  if (!converter) return 0.5;
  return converter->convertRealToAutomation(*param->getInfo(), 0, defaultRealValue(sync));
}

CString CAudioExtParam::getLabel() {
  if (!param) return CString();
  CAudioParamSync sync(param, nullptr);
  const CAudioParamConverter* converter = converterOf(param);
  return converter ? converter->getLabel() : CString();
}

int CAudioExtParam::getStepCount() {
  if (!param) return 0;
  CAudioParamSync sync(param, nullptr);
  const CAudioParamInfo& info = *param->getInfo();
  if (!dynamic_cast<const CAudioParamConverterEnum*>(converterOf(param))) return 0;
  const long long steps = CAudioParamConverter::nearest(CAudioParamConverter::getMax(info, 0)) -
                          CAudioParamConverter::nearest(CAudioParamConverter::getMin(info, 0));
  return steps > 0 && steps < 1 << 20 ? int(steps) : 0;
}

CString CAudioExtParam::getParameterReadout() {
  if (!param) return CString();
  CAudioParamSync sync(param, nullptr);
  return getParameterReadoutVal(lastAutomationValue.load(std::memory_order_relaxed));
}

CString CAudioExtParam::getParameterReadoutVal(double value) {
  if (!param) return CString();
  CAudioParamSync sync(param, nullptr);
  const CAudioParamConverter* converter = converterOf(param);
  if (!converter) return CString();
  const CAudioParamInfo& info = *param->getInfo();
  return converter->convertRealToString(info, 0, converter->convertAutomationToReal(info, 0, value),
                                        &sync.getStorage().getData(), CAudioParamConverter::FormatHost);
}

double CAudioExtParam::getAutomationValueFromString(const CString& text, bool* parsed) {
  if (parsed) *parsed = false;
  if (!param) return 0.5;
  CAudioParamSync sync(param, nullptr);
  const CAudioParamConverter* converter = converterOf(param);
  if (!converter) return 0.5;
  const CAudioParamInfo& info = *param->getInfo();
  bool ok = false;
  double real = converter->convertStringToReal(info, 0, text, &ok);
  if (parsed) *parsed = ok;
  if (!ok) real = defaultRealValue(sync);
  return converter->convertRealToAutomation(info, 0, real);
}

double CAudioExtParam::updateAutomationValue(CAudioParamSync& sync, bool evenUnmoved) {
  const CAudioParamConverter* converter = converterOf(param);
  if (!converter) return 0.0;
  // The element, else its default element, else the first default; 0 while undefined.
  const double real = sync.getStorage().getElementValue(group, elementIndex, 0.0);
  const double value = converter->convertRealToAutomation(*param->getInfo(), 0, real);
  if (value == lastAutomationValue.load(std::memory_order_relaxed) && !evenUnmoved) return value;
  lastAutomationValue.store(value, std::memory_order_relaxed);
  if (hostCopy) hostCopy->store(value, std::memory_order_relaxed);
  if (hostBridge) {
    // The value is waited for once the host is told it (noteToldToHost); a change the host is
    // not told (a state it loaded) comes after every value it was told.
    if (!hostBridge->isEchoedByHost()) echoes.clear();
    sync.addAutomationItem(hostBridge, hostIndex, value);
  }
  return value;
}

bool CAudioExtParam::wantsUpdate(const CUpdateData* data) const {
  const auto* update = static_cast<const CAudioParamUpdateData*>(data);
  if (!update->change || !update->sync) return false;
  const CAudioParamChangeData& change = *update->change;
  if (change.group == CAudioParamStorage::NewLayoutGroup) return true;
  if (update->sender == this || change.group != group) return false;
  return elementIndex >= change.first && elementIndex < change.first + change.count;
}

void CAudioExtParam::onUpdate(const CUpdateData* data) {
  if (!wantsUpdate(data)) return;
  // A state, a preset, the editor or the host on the main thread changed the element after
  // the value was handed: taken by a later block, it would undo that change. The host took its
  // value as the parameter's, and is told the one the parameter holds instead.
  const bool dropped = handOff.drop();
  updateAutomationValue(*static_cast<const CAudioParamUpdateData*>(data)->sync, dropped);
}

}  // namespace qen
