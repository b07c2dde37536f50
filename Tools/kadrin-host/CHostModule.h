#pragma once
// A VST3 module loaded into the host's process from its bundle folder, the way Linux hosts
// load it: "X.vst3/Contents/<machine>-linux/X.so" is opened, ModuleEntry(handle) is called
// before anything else and ModuleExit() after everything else, and GetPluginFactory gives
// the factory the classes are listed and created with.
#include <string>

#include "Core/CErrorCode.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

namespace qen {

/// One loaded VST3 module and its factory. Main thread only; not copyable. Every object
/// created from the module must be released before the module is unloaded.
class CHostModule {
 public:
  /// Not loaded.
  CHostModule() noexcept = default;
  CHostModule(const CHostModule&) = delete;
  CHostModule& operator=(const CHostModule&) = delete;
  /// Unloads as unload() does; an error of the module's exit goes to the log.
  ~CHostModule();

  /// Loads the bundle folder bundlePath, a relative path taken in the working folder (a module
  /// already loaded is unloaded first). On any failure (no bundle, no module file, no entry
  /// point, an entry that refuses, no factory) the error names the bundle as given or the
  /// module, and the reason, and nothing stays loaded.
  CErrorCode load(const CString& bundlePath);
  /// Releases the factory, calls ModuleExit and closes the module; nothing when not loaded.
  /// The module is gone afterwards even when its exit reports a failure, which is returned.
  CErrorCode unload();

  /// True between a successful load and unload.
  bool isLoaded() const noexcept { return handle != nullptr; }
  /// The module file that is loaded ("…/X.vst3/Contents/x86_64-linux/X.so"), UTF-8; empty when
  /// not loaded.
  const std::string& getModuleFile() const noexcept { return moduleFile; }
  /// The factory of the loaded module, owned by this object; null when not loaded.
  Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }

  /// The number of classes the factory offers; 0 when not loaded.
  Steinberg::int32 getClassCount() const;
  /// The information of class index: everything IPluginFactory2 gives when the factory has it,
  /// otherwise the basic fields with subcategories, vendor and versions empty.
  CErrorCode getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo2& info) const;
  /// The first class of category (for instance kVstAudioEffectClass) whose name is name, or the
  /// first of that category when name is empty; an error when there is none.
  CErrorCode findClass(const char* category, const char* name, Steinberg::PClassInfo2& info) const;
  /// Creates an instance of class classId and asks it for interface interfaceId; on success
  /// object holds one reference that the caller releases.
  CErrorCode createInstance(const Steinberg::TUID classId, const Steinberg::TUID interfaceId,
                            void*& object) const;
  /// The same for interface I, into an owning pointer (empty on failure).
  template <class I>
  CErrorCode createInstance(const Steinberg::TUID classId, Steinberg::IPtr<I>& object) const {
    void* made = nullptr;
    CErrorCode err = createInstance(classId, I::iid, made);
    object = Steinberg::owned(static_cast<I*>(made));
    return err;
  }

  /// The text form of a class id: 32 hexadecimal digits in the SDK's order.
  static std::string classIdText(const Steinberg::TUID classId);
  /// The module file of a bundle folder: the folder's name without ".vst3" names the file in
  /// "Contents/<machine>-linux" (a trailing slash of the folder is ignored).
  static std::string moduleFileOfBundle(const std::string& bundlePath);

 private:
  void* handle = nullptr;
  Steinberg::IPluginFactory* factory = nullptr;
  std::string moduleFile;
};

}  // namespace qen
