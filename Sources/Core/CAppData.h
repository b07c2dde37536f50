#pragma once
// Per-user settings that outlive the program: one store shared by all of the maker's plug-ins
// (AppDataGlobal) and one of this plug-in (AppDataLocal). A store maps a key to an item, one
// compressed data block whose tag is the item's type, kept as one file per key.
#include "Core/CAppDataFolders.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"

namespace qen {

/// A settings store and the notifier of its writes. A read tries, in order, the user's folder,
/// the computer-wide folder, an extra user folder, the module's folder and the embedded default
/// (resource prefix + key, only ever an embedded resource). In a folder only a regular file is
/// an item (anything else of the name is passed by, without waiting on it), and an item larger
/// than MaxItemFileBytes, or whose payload passes MaxItemBytes, is refused; a write goes to the
/// user's folder only, replacing the item's file atomically, and then notifies the listeners
/// attached under that key, on the writing thread after the store's lock is released. Items
/// read or written are cached for the process.
/// The first reads of a burst of keys look at each read folder once (its names, or that it is
/// missing) and open only the files that are there; those names serve for a moment only
/// (CAppDataFolders::MaxAge), and the store's own writes, those of the stores sharing its
/// folder and every read with refresh (which opens the files themselves) keep them right.
/// Stores of one process that share a user folder (the global store of several of the maker's
/// plug-ins, say) take over each other's writes: the cache is updated and the listeners of the
/// key are told as if the write had been their own.
/// Thread-safe: every operation runs under the store's recursive mutex, file access included.
/// A listener must not write to a store from inside onUpdate.
class CAppData : public CUpdateNotifier {
 public:
  /// The largest payload of an item that is read: a hundred times the largest item the plug-in
  /// ships (the palette cache, 124 KB), and room for shared user banks of thousands of presets.
  static constexpr int MaxItemBytes = 16 << 20;
  /// The largest item file that is read: the largest payload, stored uncompressed, with the
  /// block's head and zlib's framing.
  static constexpr int MaxItemFileBytes = MaxItemBytes + MaxItemBytes / 1024 + 4096;

  /// An item as last read or written: its tag and payload.
  struct CItemData {
    int id = 0;
    CByteBuffer data;
  };

  /// The names a store in the maker's folders is made of: maker and group, and product for a
  /// plug-in's own store (null: the store shared by the maker's plug-ins).
  struct CMakerNames {
    char const* maker = nullptr;
    char const* group = nullptr;
    char const* product = nullptr;
  };

  /// folder: the store's folder below a Preferences folder, ending in "/"; moduleSubfolder:
  /// below the module's folder (empty: the module's folder itself); resourcePrefix: prefix of
  /// the embedded defaults' names; extraFolder: below the user's Preferences folder, the third
  /// place to read (empty: none). Nothing is touched on disk until the first read or write.
  CAppData(CString const& folder, CString const& moduleSubfolder, CString const& resourcePrefix,
           CString const& extraFolder);
  /// Detaches every listener still attached, then frees the cache.
  ~CAppData() override;

  /// Fills buffer with the payload of the key's item of tag id, or empties it when there is
  /// none, it has another tag or it cannot be read. Without refresh a cached item is used;
  /// with refresh the files are read again, and when none can be read the cached payload is
  /// kept. A key that is not a valid file name reads as no item (and is logged); so does an
  /// item that is damaged or of another tag in the first place that has one (logged with the
  /// reason, the item left as it is).
  void getData(CString const& key, CByteBuffer& buffer, int id, bool refresh);
  /// Stores payload under key as an item of tag id. The key's file is replaced only once the
  /// new content is completely written, and the cache only afterwards; then the listeners of
  /// the key are told, with sender passed on untouched. On failure nothing changes, nobody is
  /// told and the error says why.
  CErrorCode setData(CString const& key, CByteBuffer const& payload, void* sender, int id);

  /// The key's text item ("dstr"): def when there is no item, the empty string when the item
  /// cannot be read as text. refresh as for getData.
  CString getString(CString const& key, CString const& def, bool refresh = false);
  /// Stores value as the key's text item ("dstr"); see setData.
  CErrorCode setString(CString const& key, CString const& value, void* sender);

  /// The filter number of a key (key points to a CString): 1, 2, 3 ... in order of first use,
  /// fixed for the life of the store. A null key gives 0.
  long getFilter(void const* key) override;
  /// The same for a caller holding the store's lock.
  long getFilterNoSync(CString const& key);

  /// True when the key can be a file name inside the store's folder: not empty, no "/" or
  /// "\", no control character (NUL included), and not beginning with "." (which also keeps
  /// "." and ".." out, and the hidden names the store uses while it writes).
  static bool isValidKey(CString const& key);

  /// Uses path in place of the system's computer-wide Preferences folder (empty: none). For
  /// tests and tools; call before the store's first read or write.
  void setComputerPreferencesFolder(CString const& path);
  /// The store's folder in the user's Preferences folder, with a trailing slash; empty until
  /// the first read or write, or when the user's Preferences folder is unknown.
  CString getUserPath() const;

 protected:
  /// A store in the maker's folders named by names; with keepsNames (names of static storage)
  /// only the pointers are kept and the folder texts are put together on the store's first read
  /// or write, so that building the process-wide stores at load makes no text; else at once.
  CAppData(CMakerNames const& names, bool keepsNames);

  /// Computes the paths from the Preferences folders; false when the user's is unknown.
  /// Called under the lock.
  bool assignBaseFolder();

 private:
  /// This store's link to the other stores of the process that share its user folder.
  class CPeerLink : public CUpdateListener {
   public:
    explicit CPeerLink(CAppData* owner) noexcept : owner(owner) {}
    ~CPeerLink() override;
    void onUpdate(CUpdateData const* data) override;

   private:
    CAppData* const owner;
  };
  friend class CPeerLink;

  /// Computes the paths on first use and joins the stores sharing the user folder.
  void preparePaths();
  /// Puts the folder texts together from the maker's names, once; called under the lock.
  void makeFolderNames();
  /// Takes over another store's write of key (when this store knows the key) and tells the
  /// key's listeners, with the writer's sender.
  void takePeerWrite(CString const& key, CByteBuffer const& payload, int id, void const* sender);
  /// Keeps a copy of an item's payload under its filter; the caller holds the store's lock.
  void cacheItem(long filter, CByteBuffer const& payload, int id);
  /// Tells the listeners of a filter; called without the store's lock.
  void notifyListeners(long filter, void const* sender);
  /// Opens the first place that has the key and reads the item from it; false when none
  /// opens or the item cannot be read. fresh: try every folder's file, whatever the folders
  /// held when last looked at. Called under the lock.
  bool readItem(CString const& key, CByteBuffer& buffer, int id, bool fresh);
  /// Makes sure the user's folder exists; called under the lock.
  CErrorCode prepareUserFolder();
  /// Writes the item to a hidden file beside the key's file and renames it over that file.
  CErrorCode writeItemFile(CString const& key, CByteBuffer const& payload, int id);
  static void emptyBuffer(CByteBuffer& buffer) noexcept;

  // Set from the maker's names by makeFolderNames when the store was built from them.
  CString folder;
  CString moduleSubfolder;
  CString resourcePrefix;
  CString extraFolder;
  CMakerNames names;  // until makeFolderNames
  bool folderNamesMade = true;
  CString userPath;
  CString computerPath;
  CString extraPath;
  CString computerOverride;
  bool computerOverridden = false;
  bool pathsSet = false;
  bool folderReady = false;
  mutable CSyncObject sync;
  long lastFilter = 0;
  CMap<CString, long> filters;
  CMap<long, CItemData> cache;
  CAppDataFolders folders;
  CString peerKey;  // the user path under which the peer link is attached
  CPeerLink peerLink{this};
};

/// The store shared by all of the maker's plug-ins: maker/group/ in the Preferences folders,
/// defaults named "AppDataGlobal_" + key.
class CAppDataGlobal : public CAppData {
 public:
  CAppDataGlobal(char const* maker, char const* group);
  /// The same, named by texts of static storage (names.product null), which the store keeps
  /// until its first read or write.
  explicit CAppDataGlobal(CMakerNames const& staticNames);
};

/// The store of one plug-in: maker/group/product/ in the Preferences folders, product/ below
/// the module's folder, defaults named "AppDataLocal_" + key.
class CAppDataLocal : public CAppData {
 public:
  CAppDataLocal(char const* maker, char const* group, char const* product);
  /// The same, named by texts of static storage (names.product set), which the store keeps
  /// until its first read or write.
  explicit CAppDataLocal(CMakerNames const& staticNames);
};

/// The process-wide stores ("Quenvar", "Audio Plug-Ins", "Kadrin"), built by the static
/// initialiser and destroyed when the module is unloaded.
extern CAppDataGlobal AppDataGlobal;
extern CAppDataLocal AppDataLocal;

/// AppDataGlobal when isGlobal is set, else AppDataLocal.
inline CAppData& appDataStore(bool isGlobal) noexcept {
  if (isGlobal) return AppDataGlobal;
  return AppDataLocal;
}

}  // namespace qen
