// Settings stores: read fall-back through the Preferences folders, the module's folder and the
// embedded defaults; atomic item writes; the per-key cache and filters; update notification.
#include "Core/CAppData.h"

#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CReplaceFileWriter.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "Core/InitOrder.h"
#include "Core/ProductInfo.h"
#include "Platform/AbsoluteTime.h"

namespace qen {

// After the allocator pools and the product's names, before anything that could read a setting.
__attribute__((init_priority(InitOrder::Settings)))
CAppDataGlobal AppDataGlobal(CAppData::CMakerNames{ProductInfo::Vendor, ProductInfo::Group, nullptr});
__attribute__((init_priority(InitOrder::Settings)))
CAppDataLocal AppDataLocal(CAppData::CMakerNames{ProductInfo::Vendor, ProductInfo::Group, ProductInfo::Name});

namespace {

/// What a store's write tells the other stores of the process.
struct CPeerWrite : CUpdateData {
  CString const* key = nullptr;
  CByteBuffer const* payload = nullptr;
  int id = 0;
  void const* originalSender = nullptr;
};

/// The process-wide meeting place of the stores: one filter per user folder.
class CAppDataPeers : public CUpdateNotifier {
 public:
  ~CAppDataPeers() override { retireNotifier(); }
  long getFilter(void const* key) override {
    if (!key) return 0;
    CSyncKeeper lock(sync);
    CString const& folder = *static_cast<CString const*>(key);
    auto it = filters.find(folder);
    if (it != filters.end()) return it.value();
    filters[folder] = ++lastFilter;
    return lastFilter;
  }

 private:
  CSyncObject sync;
  CMap<CString, long> filters;
  long lastFilter = 0;
};

CAppDataPeers& peers() {
  static CAppDataPeers instance;
  return instance;
}

CErrorCode invalidKey(CString const& key) {
  return QEN_ERR({}, getFullName(), "@qenstr_CAppData_InvalidKey Invalid settings key '%1'.", key);
}

}  // namespace

CAppData::CAppData(CString const& folder, CString const& moduleSubfolder, CString const& resourcePrefix,
                   CString const& extraFolder)
    : folder(folder), moduleSubfolder(moduleSubfolder), resourcePrefix(resourcePrefix), extraFolder(extraFolder) {}

CAppData::~CAppData() {
  // No peer's write may arrive while the tables go; listeners ask getFilter, which uses them.
  peerLink.setUpdateNotifier(nullptr, nullptr);
  retireNotifier();
}

CAppData::CPeerLink::~CPeerLink() { setUpdateNotifier(nullptr, nullptr); }

void CAppData::CPeerLink::onUpdate(CUpdateData const* data) {
  auto const* write = static_cast<CPeerWrite const*>(data);
  if (!write || write->sender == owner) return;
  owner->takePeerWrite(*write->key, *write->payload, write->id, write->originalSender);
}

void CAppData::preparePaths() {
  {
    CSyncKeeper lock(sync);
    if (pathsSet) return;
    pathsSet = true;
    makeFolderNames();
    // Without a user folder the other places are still read.
    if (!assignBaseFolder() || userPath.isEmpty()) return;
    peerKey = userPath;
  }
  // Outside the lock: attaching takes the peer notifier's locks, and its deliveries take ours.
  peerLink.setUpdateNotifier(&peers(), &peerKey);
}

void CAppData::takePeerWrite(CString const& key, CByteBuffer const& payload, int id, void const* sender) {
  long filter = 0;
  {
    CSyncKeeper lock(sync);
    folders.noteWritten(userPath, key);
    auto known = filters.find(key);
    if (known == filters.end()) return;  // never read here: the next read finds the file
    filter = known.value();
    cacheItem(filter, payload, id);
  }
  notifyListeners(filter, sender);
}

void CAppData::cacheItem(long filter, CByteBuffer const& payload, int id) {
  CItemData& entry = cache[filter];
  entry.id = id;
  // A cache entry the heap has no room for goes, so the next read asks the file again.
  if (!entry.data.copy(payload)) cache.erase(filter);
}

void CAppData::notifyListeners(long filter, void const* sender) {
  CUpdateData data;
  data.sender = sender;
  data.filter = filter;
  sendUpdate(&data);
}

CAppData::CAppData(CMakerNames const& names, bool keepsNames) : names(names), folderNamesMade(false) {
  if (!keepsNames) makeFolderNames();
}

void CAppData::makeFolderNames() {
  if (folderNamesMade) return;
  folderNamesMade = true;
  const CString makerFolder = CString(names.maker) + "/" + names.group + "/";
  if (!names.product) {
    folder = makerFolder;
    resourcePrefix = "AppDataGlobal_";
    extraFolder = makerFolder;
  } else {
    folder = makerFolder + names.product + "/";
    moduleSubfolder = CString(names.product) + "/";
    resourcePrefix = "AppDataLocal_";
  }
  names = CMakerNames();
}

CAppDataGlobal::CAppDataGlobal(char const* maker, char const* group) : CAppData({maker, group, nullptr}, false) {}

CAppDataGlobal::CAppDataGlobal(CMakerNames const& staticNames) : CAppData(staticNames, true) {}

CAppDataLocal::CAppDataLocal(char const* maker, char const* group, char const* product)
    : CAppData({maker, group, product}, false) {}

CAppDataLocal::CAppDataLocal(CMakerNames const& staticNames) : CAppData(staticNames, true) {}

bool CAppData::isValidKey(CString const& key) {
  if (key.isEmpty() || key[0] == '.') return false;
  for (int i = 0; i < key.getLength(); ++i) {
    const std::uint32_t c = key[i];
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

void CAppData::setComputerPreferencesFolder(CString const& path) {
  CSyncKeeper lock(sync);
  computerOverride = path;
  computerOverridden = true;
}

CString CAppData::getUserPath() const {
  CSyncKeeper lock(sync);
  return userPath;
}

bool CAppData::assignBaseFolder() {
  CString computer;
  if (computerOverridden) {
    computer = computerOverride;
  } else if (!CSystem::getComputerPreferencesFolder(computer)) {
    computer.clear();
  }
  if (!computer.isEmpty()) computerPath = computer + "/" + folder;

  CString user;
  if (!CSystem::getUserPreferencesFolder(user)) return false;
  if (!extraFolder.isEmpty()) extraPath = user + "/" + extraFolder;
  userPath = user + "/" + folder;
  return true;
}

long CAppData::getFilter(void const* key) {
  if (!key) return 0;
  CSyncKeeper lock(sync);
  return getFilterNoSync(*static_cast<CString const*>(key));
}

long CAppData::getFilterNoSync(CString const& key) {
  auto it = filters.find(key);
  if (it != filters.end()) return it.value();
  const long filter = ++lastFilter;
  filters[key] = filter;
  return filter;
}

void CAppData::emptyBuffer(CByteBuffer& buffer) noexcept {
  CByteBuffer empty;
  buffer.moveFrom(empty);
}

bool CAppData::readItem(CString const& key, CByteBuffer& buffer, int id, bool fresh) {
  // A place that opens decides: an item there that cannot be read is not looked for further on.
  CByteBuffer item;
  auto fromStream = [&](CInputStream& stream, CString const& place) {
    if (auto err = stream.readCompressedData(item, id, MaxItemBytes)) {
      // The reader has no result but the item; the damaged item stays where it is, untouched,
      // and the log says which one it is and why.
      QEN_ERR(std::move(err), getFullName(), "@qenstr_CAppData_getData_Unreadable Unable to read the settings item '%1'.",
              place)
          ->echoLines();
      return false;
    }
    buffer.moveFrom(item);
    return true;
  };
  auto fromFile = [&](CString const& path, bool& opened) {
    CFileReader reader;
    // Most places have nothing (an item never stored): that is no error to make and drop.
    // Only a regular file is an item: a FIFO, a device or a folder of that name is passed by.
    CFileReader::CFound found = CFileReader::CFound::Nothing;
    opened = reader.tryOpenRegular(path, found);
    if (!opened) {
      if (found == CFileReader::CFound::NotRegular)
        QEN_ERR({}, getFullName(), "@qenstr_CAppData_getData_NotAFile The settings item '%1' is not a file; it is passed by.",
                path)
            ->echoLines();
      return false;
    }
    long long size = 0;
    bool ok = false;
    if (auto err = reader.getSize(size)) {
      QEN_ERR(std::move(err), getFullName(), "@qenstr_CAppData_getData_Unreadable Unable to read the settings item '%1'.",
              path)
          ->echoLines();
    } else if (size > MaxItemFileBytes) {
      QEN_ERR({}, getFullName(),
              "@qenstr_CAppData_getData_TooLarge The settings item '%1' is larger than %2 bytes; it is not read.", path,
              CString::itos(MaxItemFileBytes, 0, 10))
          ->echoLines();
    } else {
      ok = fromStream(reader, path);
    }
    (void)isError(reader.close());  // a read-only close has nothing to lose
    return ok;
  };

  const std::uint64_t now = fresh ? 0 : mach_absolute_time();
  auto fromFolder = [&](CString const& path, bool& opened) {
    // Without a fresh look, a file the folder did not hold a moment ago is not tried.
    opened = false;
    if (!fresh && !folders.mayHold(path, key, now)) return false;
    return fromFile(path + key, opened);
  };

  bool opened = false;
  bool ok = false;
  if (!userPath.isEmpty()) ok = fromFolder(userPath, opened);
  if (!opened && !computerPath.isEmpty()) ok = fromFolder(computerPath, opened);
  if (!opened && !extraPath.isEmpty() && extraPath != userPath) ok = fromFolder(extraPath, opened);
  if (!opened && !CSystem::AppModulePath.isEmpty()) ok = fromFolder(CSystem::AppModulePath + moduleSubfolder, opened);
  if (!opened) {
    // The default is the module's own, never a file: a name the module does not embed would be
    // looked for in whatever folder the host was started from.
    CResourceReader reader;
    const CString name = resourcePrefix + key;
    if (!reader.tryOpenEmbedded(name)) return false;
    ok = fromStream(reader, name);
  }
  return ok;
}

void CAppData::getData(CString const& key, CByteBuffer& buffer, int id, bool refresh) {
  if (!isValidKey(key)) {
    // Nobody to tell: a read has no result but the item, so the refusal goes to the log.
    invalidKey(key)->echoLines();
    emptyBuffer(buffer);
    return;
  }
  preparePaths();
  CSyncKeeper lock(sync);
  const long filter = getFilterNoSync(key);
  auto cached = cache.find(filter);
  const bool hasCached = cached != cache.end() && cached.value().id == id;
  auto fromCache = [&] {
    if (!buffer.copy(cached.value().data)) emptyBuffer(buffer);
  };
  if (hasCached && !refresh) return fromCache();
  // A refresh looks at the files themselves, and makes later first reads look at the folders
  // again.
  if (refresh) folders.forget();
  if (readItem(key, buffer, id, refresh)) return cacheItem(filter, buffer, id);
  if (hasCached) {
    fromCache();
  } else {
    emptyBuffer(buffer);
  }
}

CErrorCode CAppData::prepareUserFolder() {
  if (userPath.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAppData_setData_NoFolder The user's settings folder is unknown.");
  if (folderReady) return {};
  // Another process may have made the folder at the same moment; it is there either way.
  folderReady = CSystem::createFolder(userPath) || CSystem::isFolderExists(userPath);
  if (!folderReady)
    return QEN_ERR({}, getFullName(), "@qenstr_CAppData_setData_CreateFolder Unable to create the settings folder '%1'.",
                   userPath);
  return {};
}

CErrorCode CAppData::writeItemFile(CString const& key, CByteBuffer const& payload, int id) {
  // The new file is hidden, as no key begins with ".".
  if (auto err = CReplaceFileWriter::writeCompressedFile(userPath + key, payload, id))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAppData::setData(CString const& key, CByteBuffer const& payload, void* sender, int id) {
  if (!isValidKey(key)) return invalidKey(key);
  preparePaths();
  long filter = 0;
  {
    CSyncKeeper lock(sync);
    if (auto err = prepareUserFolder()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = writeItemFile(key, payload, id)) return QEN_ERR(std::move(err), getFullName(), "");
    folders.noteWritten(userPath, key);
    filter = getFilterNoSync(key);
    cacheItem(filter, payload, id);
  }
  // Outside the lock, so that listeners may read the store.
  notifyListeners(filter, sender);

  CPeerWrite write;
  write.sender = this;
  write.filter = peerLink.getUpdateFilter();
  write.key = &key;
  write.payload = &payload;
  write.id = id;
  write.originalSender = sender;
  if (peerLink.getUpdateNotifier()) peers().sendUpdate(&write);
  return {};
}

CString CAppData::getString(CString const& key, CString const& def, bool refresh) {
  CByteBuffer buffer;
  getData(key, buffer, CompressedDataTag::AppDataString, refresh);
  if (buffer.getCapacity() == 0) return def;
  CMemoryReader reader(buffer);
  CString text;
  if (isError(reader.readString(text))) return CString();
  return text;
}

CErrorCode CAppData::setString(CString const& key, CString const& value, void* sender) {
  CWriteSeqBuffer stream(256);
  if (auto err = stream.writeString(value)) return QEN_ERR(std::move(err), getFullName(), "");
  CByteBuffer bytes;
  if (auto err = stream.moveToBuffer(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setData(key, bytes, sender, CompressedDataTag::AppDataString))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
