// The visualisation exchange: timer and polls, idle detection, records spread at their time
// stamps, listener subscriptions and export slot names.
#include "UI/CVizExchange.h"

#include <cmath>
#include <utility>

#include "Audio/CAudioVizData.h"
#include "Core/CAttribute.h"
#include "Core/CNotifyServer.h"
#include "Core/CTickWork.h"
#include "UI/CUpdateTimer.h"

namespace qen {

namespace {

/// Below this an "inactive-timeout" counts as not set.
constexpr double MinInactiveTimeout = 0.01;
/// The idle timeout in seconds when none is set.
constexpr double DefaultInactiveTimeout = 0.5;

}  // namespace

CObject* CVizExchange::create() { return new CVizExchange; }

void CVizExchange::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("fps", &_attrFPS);
  handlers.regEvent("on-timer", &_onTimer);
}

CErrorCode CVizExchange::_attrFPS(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CVizExchange*>(object)->attrFPS(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CVizExchange::_onTimer(CObject* object) {
  if (auto err = static_cast<CVizExchange*>(object)->onTimer())
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// The item owns its record. Copying is deleted, so an array of items can never delete one record
// twice.
CVizExchange::CHoldDataItem::~CHoldDataItem() { delete record; }

// Clearing heldRecords first deletes every record still waiting for its time stamp.
CVizExchange::~CVizExchange() {
  heldRecords.clear();
  listeners.clear();
  exportSlotNames.clear();
  interfaceClient.reset();
}

// --- lifetime ---

CAudioInterfaceClient* CVizExchange::client() { return interfaceClient.access(); }

CErrorCode CVizExchange::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  interfaceClient.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, "interface-client");
  vizActive = true;
  if (CAudioInterfaceClient* audioClient = client()) {
    audioClient->setVizProcessor(this);
    audioClient->requestExportSlotNames();
  }
  return {};
}

void CVizExchange::releaseListeners() {
  // Order matters here. The processor slot is emptied only if it still points here, and
  // unregisterAllListeners needs the client, so it runs before the reset.
  if (auto* updateTimer = dynamic_cast<CUpdateTimer*>(timer)) updateTimer->removeIdleTickListener(this);
  if (CAudioInterfaceClient* audioClient = interfaceClient.get()) {
    if (audioClient->getVizProcessor() == this) audioClient->setVizProcessor(nullptr);
  }
  unregisterAllListeners();
  interfaceClient.reset();
  CObject::releaseListeners();
}

// --- timer ---

CErrorCode CVizExchange::attrFPS(CAttribute& attribute) {
  // The idle tick count is ceil(timeout * fps). Example: fps 30 with "inactive-timeout" unset
  // (below 0.01) uses 0.5 s, giving 15 ticks; fps 0 gives 0.
  fps = attribute.getDouble(0.0);
  double timeout = getDoubleAttribute("inactive-timeout");
  if (timeout < MinInactiveTimeout) timeout = DefaultInactiveTimeout;
  idleTickCount = int(std::ceil(timeout * fps));
  // An existing timer only gets the new rate; the first "fps" creates the timer child.
  if (timer) {
    if (auto err = timer->setAttributePlain("fps", fps, true)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  CEventParams attrs;
  attrs[CString("fps")] = fps;
  CObject* made = nullptr;
  if (auto err = createChild(made, getStringAttribute("timer-tag"), "timer", false, &attrs))
    return QEN_ERR(std::move(err), getFullName(), "");
  timer = made;
  // Each "tick" of the timer runs "on-timer". An update timer also asks hasTickWork before
  // ticking.
  listenObject(timer->getFullName(), "tick", "on-timer");
  if (auto* updateTimer = dynamic_cast<CUpdateTimer*>(timer)) updateTimer->addIdleTickListener(this);
  return {};
}

// While active, each listener's counter climbs by one per tick up to idleTickCount. The next tick
// calls onClear once and marks the listener idle. With 15, a silent listener clears on the 16th
// tick. Already idle listeners are left alone.
CErrorCode CVizExchange::onTimer() {
  if (vizActive) {
    for (auto named = listeners.begin(); named != listeners.end(); ++named) {
      for (auto it = named.value().begin(); it != named.value().end(); ++it) {
        CListener& entry = it.value();
        if (entry.idleCounter != idleTickCount) {
          ++entry.idleCounter;
        } else if (!entry.isIdle) {
          it.key()->onClear();
          entry.isIdle = true;
        }
      }
    }
  }
  // The audio side is polled only when someone would read the answer.
  if (!isPollRead()) return {};
  if (CAudioInterfaceClient* audioClient = client()) audioClient->requestVizData(fps);
  return {};
}

bool CVizExchange::isPollRead() const {
  // Any registered listener under any name counts.
  if (listeners.count > 0) return true;
  // The poll also brings the export slots' new names from the other instances.
  static const CString SlotNamesChanged("export-slot-names-changed");
  return notifyServer && slotNamesListeners.find(*notifyServer, getFullName(), SlotNamesChanged);
}

// --- visualisation messages ---

void CVizExchange::startViz() { vizActive = true; }

void CVizExchange::stopViz() { vizActive = false; }

// Unlike the idle check in onTimer, every listener is told to clear, idle or not.
void CVizExchange::clearViz() {
  heldRecords.clear();
  for (auto named = listeners.begin(); named != listeners.end(); ++named) {
    for (auto it = named.value().begin(); it != named.value().end(); ++it) {
      it.key()->onClear();
      it.value().isIdle = true;
    }
  }
}

void CVizExchange::releaseDueRecords(double time) {
  // Each pass takes the first held time stamp while it is at most time. Its items are spread in
  // the order they were added, then the node is erased.
  while (heldRecords.begin() != heldRecords.end() && heldRecords.begin().key() <= time) {
    auto* due = heldRecords.findNode(heldRecords.begin().key());
    CStructArray<CHoldDataItem, 32>& items = due->value;
    for (int i = 0; i < items.getItemCount(); ++i) spreadVizData(items[i].vizName, items[i].record);
    heldRecords.eraseNode(due);
  }
}

// The body is a double time, then groups of an int32 count, a name and that many records; a count
// of 0 ends it. Records stamped at or before time are spread now, and later ones wait. Example:
// with time 2.0, a record stamped 2.5 waits for a message whose time is at least 2.5.
CErrorCode CVizExchange::onVizData(CInputStream& reader) {
  double time = 0.0;
  if (auto err = reader.readDouble(time)) return QEN_ERR(std::move(err), getFullName(), "");
  releaseDueRecords(time);
  for (;;) {
    int count = 0;
    if (auto err = reader.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
    if (count == 0) return {};
    CString name;
    if (auto err = reader.readString(name)) return QEN_ERR(std::move(err), getFullName(), "");
    for (int i = 0; i < count; ++i) {
      CPtrKeeper<CAudioVizData*> record;
      if (auto err = CAudioVizData::createAndLoad(reader, record)) return QEN_ERR(std::move(err), getFullName(), "");
      // A record that loads as null is skipped.
      if (!record) continue;
      if (record->timeStamp <= time) {
        spreadVizData(name, record.get());
        continue;
      }
      CHoldDataItem& held = heldRecords[record->timeStamp].add();
      held.vizName = name;
      // Ownership passes from the keeper to the held item.
      held.record = record.detach();
    }
  }
}

// A record must match the listener's slot. The group filter applies only to records with a
// negative slot. The channel filter is skipped for records whose channel is -1. A match also
// resets the listener's idle countdown.
void CVizExchange::spreadVizData(const CString& vizName, CAudioVizData* record) {
  auto* named = listeners.findNode(vizName);
  if (!named) return;
  for (auto it = named->value.begin(); it != named->value.end(); ++it) {
    CListener& entry = it.value();
    if (record->slot != entry.slot) continue;
    if (entry.groupFilter != -1 && entry.groupFilter != record->group && record->slot < 0) continue;
    if (entry.channelFilter != -1 && entry.channelFilter != record->channel && record->channel != -1) continue;
    entry.idleCounter = 0;
    entry.isIdle = false;
    it.key()->onData(vizName, record);
  }
}

// The names are replaced as a whole. A read error part way leaves the names read so far and raises
// no event.
CErrorCode CVizExchange::onExportSlotNames(CInputStream& reader) {
  int count = 0;
  if (auto err = reader.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  exportSlotNames.clear();
  for (int i = 0; i < count; ++i) {
    int slot = 0;
    CString name;
    CErrorCode err = reader.readInt32(slot);
    if (!err) err = reader.readString(name);
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
    exportSlotNames[slot] = name;
  }
  if (auto err = sendEvent(CString("export-slot-names-changed"), false))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- listeners ---

void CVizExchange::registerVizListener(CVizListener* listener, const CString& vizName, int slot, int groupFilter,
                                       int channelFilter) {
  // A duplicate registration still raises tick work and leaves an entry for the name, but it
  // changes nothing else. A new entry starts idle with its counter at 0, and its listen id is -1
  // without a client.
  CTickWork::raise();  // the poll is read from the next tick on
  CListenerMap& named = listeners[vizName];
  if (named.findNode(listener)) return;
  CAudioInterfaceClient* audioClient = client();
  CListener& entry = named[listener];
  entry.listenId = audioClient ? audioClient->listenViz(slot, vizName) : -1;
  entry.slot = slot;
  entry.groupFilter = groupFilter;
  entry.channelFilter = channelFilter;
  entry.idleCounter = 0;
  entry.isIdle = true;
}

// The listening ends at the audio side before the entry is erased. An emptied name is removed too,
// so isPollRead sees no listeners once the last one leaves.
void CVizExchange::unregisterVizListener(CVizListener* listener, const CString& vizName) {
  auto* named = listeners.findNode(vizName);
  if (!named) return;
  auto* entry = named->value.findNode(listener);
  if (!entry) return;
  if (CAudioInterfaceClient* audioClient = client()) audioClient->unlistenViz(entry->value.listenId);
  named->value.eraseNode(entry);
  if (named->value.begin() == named->value.end()) listeners.eraseNode(named);
}

// Without a client nothing is sent; the tables stay either way.
void CVizExchange::unregisterAllListeners() {
  CAudioInterfaceClient* audioClient = interfaceClient.get();
  if (!audioClient) return;
  for (auto named = listeners.begin(); named != listeners.end(); ++named)
    for (auto it = named.value().begin(); it != named.value().end(); ++it) audioClient->unlistenViz(it.value().listenId);
}

CString CVizExchange::getExportSlotName(int slot) const {
  auto* found = exportSlotNames.findNode(slot);
  return found ? found->value : CString();
}

const CVizExchange::CListener* CVizExchange::findListener(CVizListener* listener, const CString& vizName) const {
  auto* named = listeners.findNode(vizName);
  if (!named) return nullptr;
  auto* entry = named->value.findNode(listener);
  return entry ? &entry->value : nullptr;
}

// The count is made by walking the map.
int CVizExchange::getHeldTimeCount() const noexcept {
  int count = 0;
  for (auto it = heldRecords.begin(); it != heldRecords.end(); ++it) ++count;
  return count;
}

}  // namespace qen
