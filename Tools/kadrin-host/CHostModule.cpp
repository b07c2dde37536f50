/*
 * Loads a VST3 module's shared object from a bundle folder and gives access to its plug-in
 * factory. load resolves the bundle path, checks the folder and the module file under
 * Contents/<machine folder>, opens it with dlopen, looks up ModuleEntry, ModuleExit and
 * GetPluginFactory, and calls the entry before asking for the factory; a failure after dlopen
 * undoes the steps already taken. unload runs the reverse order: release the factory, call
 * ModuleExit, close the library. The class queries and createInstance work only through the stored
 * factory and report an error when none is loaded.
 */
#include "kadrin-host/CHostModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "kadrin-host/CHostPath.h"
#include "kadrin-host/CHostText.h"
#include "pluginterfaces/base/funknown.h"

namespace qen {

namespace {

#if defined(__x86_64__)
// The architecture's folder name inside Contents, used by moduleFileOfBundle; an unlisted
// architecture stops the build.
constexpr char MachineFolder[] = "x86_64-linux";
#elif defined(__aarch64__)
constexpr char MachineFolder[] = "aarch64-linux";
#elif defined(__i386__)
constexpr char MachineFolder[] = "i386-linux";
#else
#error "Unknown machine: add its VST3 bundle folder name"
#endif

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

CString fromUTF8(const std::string& text) { return CHostText::fromUTF8(text); }

CString lastLoaderError() {
  // dlerror returns null when no error is pending, hence the fallback text.
  const char* const text = dlerror();
  return fromUTF8(text ? text : "unknown reason");
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// 0 when path is a regular file, ENOENT when it is something else, else why stat failed.
int fileStatus(const std::string& path) {
  struct stat status {};
  // errno is read right after stat fails, before another call can change it.
  if (::stat(path.c_str(), &status) != 0) return errno;
  return S_ISREG(status.st_mode) ? 0 : ENOENT;
}

void* findSymbol(void* handle, const char* name) {
  dlerror();  // clears an older error, so a null symbol is told apart from a failure
  return dlsym(handle, name);
}

}  // namespace

CHostModule::~CHostModule() {
  // A destructor cannot return the error, so it is echoed instead.
  if (auto err = unload()) err->echoLines();
}

std::string CHostModule::moduleFileOfBundle(const std::string& bundlePath) {
  // Trailing slashes are stripped (a lone "/" is kept) so rfind finds the slash before the bundle
  // name: "plugs/Gain.vst3/" gives folder "plugs/Gain.vst3", name "Gain" and, on x86_64,
  // "plugs/Gain.vst3/Contents/x86_64-linux/Gain.so".
  std::string folder = bundlePath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.rfind('/');
  std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  const std::string extension = ".vst3";
  // The strict size test keeps a folder named just ".vst3" from becoming an empty name; it stays
  // ".vst3" and the file is ".vst3.so".
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    name.resize(name.size() - extension.size());
  return folder + "/Contents/" + MachineFolder + "/" + name + ".so";
}

std::string CHostModule::classIdText(const Steinberg::TUID classId) {
  // 32 hexadecimal digits plus the terminating zero.
  char text[33] = {};
  Steinberg::FUID::fromTUID(classId).toString(text);
  return text;
}

CErrorCode CHostModule::load(const CString& bundlePath) {
  if (auto err = unload()) err->echoLines();  // the old module is gone; its exit failure is not this load's
  const std::string bundle = CHostPath::inWorkingFolder(bundlePath);
  if (!isFolder(bundle))
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_load_NoBundle '%1' is not a VST3 bundle folder.", bundlePath);
  const std::string file = moduleFileOfBundle(bundle);
  const int status = fileStatus(file);
  // A folder on the way that cannot be searched or read is no missing file.
  if (status != 0 && status != ENOENT && status != ENOTDIR)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_load_Unreadable The bundle folder '%1' cannot be read (%2).",
                   bundlePath, fromUTF8(std::generic_category().message(status)));
  // Here status is ENOENT (missing, or present but not a regular file) or ENOTDIR (a file where a
  // folder is expected on the way); both mean the bundle lacks its module file.
  if (status != 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_load_NoModuleFile The bundle '%1' holds no module file '%2'.",
                   bundlePath, fromUTF8(file));

  // RTLD_LAZY binds functions on first call; RTLD_LOCAL keeps the module's symbols from resolving
  // those of modules loaded later.
  void* const opened = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!opened)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_load_OpenFailed Unable to load the module '%1': %2",
                   fromUTF8(file), lastLoaderError());

  const auto entry = reinterpret_cast<ModuleEntryFunction>(findSymbol(opened, "ModuleEntry"));
  const auto exit = reinterpret_cast<ModuleExitFunction>(findSymbol(opened, "ModuleExit"));
  const auto getFactory = reinterpret_cast<GetFactoryFunction>(findSymbol(opened, "GetPluginFactory"));
  // Only the first missing name, in this order, is reported.
  const char* missing = !entry ? "ModuleEntry" : !exit ? "ModuleExit" : !getFactory ? "GetPluginFactory" : nullptr;
  if (missing) {
    dlclose(opened);
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_load_NoEntryPoint The module '%1' does not export %2.",
                   fromUTF8(file), missing);
  }
  // A refused entry is followed by dlclose only, without ModuleExit; once the entry has succeeded,
  // a missing factory also calls ModuleExit before closing.
  if (!entry(opened)) {
    dlclose(opened);
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_load_EntryFailed The module '%1' refused to start (ModuleEntry).",
                   fromUTF8(file));
  }
  Steinberg::IPluginFactory* const made = getFactory();
  if (!made) {
    exit();
    dlclose(opened);
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_load_NoFactory The module '%1' gives no plug-in factory.",
                   fromUTF8(file));
  }
  // The members are set only after every step succeeded; the unload at the start already cleared
  // them, so any failed load leaves the object unloaded.
  handle = opened;
  factory = made;
  moduleFile = file;
  return {};
}

CErrorCode CHostModule::unload() {
  if (!handle) return {};
  // The factory is released before ModuleExit runs, since the module may tear down its objects on
  // exit.
  factory->release();
  factory = nullptr;
  // load only keeps a handle whose ModuleExit it found, so the lookup on the same handle finds it
  // again.
  const auto exit = reinterpret_cast<ModuleExitFunction>(findSymbol(handle, "ModuleExit"));
  const bool exited = exit();
  const bool closed = dlclose(handle) == 0;
  // The loader's error text is captured at once, before a later dlerror call could clear it.
  const CString closeError = closed ? CString() : lastLoaderError();
  // State is cleared before any error is returned, so the object is unloaded whatever the module
  // reported.
  handle = nullptr;
  const CString file = fromUTF8(moduleFile);
  moduleFile.clear();
  // When both exit and close fail, only the exit failure is returned.
  if (!exited)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_unload_ExitFailed The module '%1' reported a failed exit (ModuleExit).",
                   file);
  if (!closed)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_unload_CloseFailed Unable to unload the module '%1': %2", file,
                   closeError);
  return {};
}

Steinberg::int32 CHostModule::getClassCount() const { return factory ? factory->countClasses() : 0; }

CErrorCode CHostModule::getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo2& info) const {
  if (!factory)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_NotLoaded No VST3 module is loaded.");
  // Cleared first so fields the basic path does not fill come back empty.
  info = Steinberg::PClassInfo2();
  Steinberg::IPluginFactory2* factory2 = nullptr;
  // A successful queryInterface adds a reference, released right after the call.
  if (factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) ==
          Steinberg::kResultOk &&
      factory2) {
    const Steinberg::tresult result = factory2->getClassInfo2(index, &info);
    factory2->release();
    // A failing getClassInfo2 leads to the error, with no retry through the basic getClassInfo.
    if (result == Steinberg::kResultOk) return {};
  } else {
    Steinberg::PClassInfo basic;
    if (factory->getClassInfo(index, &basic) == Steinberg::kResultOk) {
      std::memcpy(info.cid, basic.cid, sizeof(info.cid));
      info.cardinality = basic.cardinality;
      std::memcpy(info.category, basic.category, sizeof(info.category));
      std::memcpy(info.name, basic.name, sizeof(info.name));
      return {};
    }
  }
  return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_getClassInfo_NoClass The module '%1' has no class %2.",
                 fromUTF8(moduleFile), CString::itos(index, 0, 10));
}

CErrorCode CHostModule::findClass(const char* category, const char* name, Steinberg::PClassInfo2& info) const {
  const Steinberg::int32 count = getClassCount();
  // Classes are searched in factory order and the first match wins.
  for (Steinberg::int32 index = 0; index < count; ++index) {
    // An error reading any class stops the search.
    if (auto err = getClassInfo(index, info)) return QEN_ERR(std::move(err), getFullName(), "");
    // Comparisons are bounded by the field size; a null or empty name matches any class of the
    // category.
    if (std::strncmp(info.category, category, sizeof(info.category)) == 0 &&
        (!name || !*name || std::strncmp(info.name, name, sizeof(info.name)) == 0))
      return {};
  }
  // Cleared so a failed search does not leave the last class inspected in info.
  info = Steinberg::PClassInfo2();
  return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_findClass_NoClass The module '%1' has no class '%2' of category '%3'.",
                 fromUTF8(moduleFile), fromUTF8(name ? name : ""), fromUTF8(category));
}

CErrorCode CHostModule::createInstance(const Steinberg::TUID classId, const Steinberg::TUID interfaceId,
                                       void*& object) const {
  // Cleared first so every error path leaves object null.
  object = nullptr;
  if (!factory)
    return QEN_ERR({}, getFullName(), "@qenstr_CHostModule_NotLoaded No VST3 module is loaded.");
  const Steinberg::tresult result = factory->createInstance(classId, interfaceId, &object);
  // kResultOk with a null object still counts as failure.
  if (result == Steinberg::kResultOk && object) return {};
  object = nullptr;
  return QEN_ERR({}, getFullName(),
                 "@qenstr_CHostModule_createInstance_Failed The module '%1' cannot create class %2 with interface %3 (result %4).",
                 fromUTF8(moduleFile), classIdText(classId).c_str(), classIdText(interfaceId).c_str(),
                 CString::itos(result, 0, 10));
}

}  // namespace qen
