#pragma once
// The plug-in factory the module hands to VST3 hosts: it describes the classes the module
// offers and creates their instances. The SDK copy the project builds on has none.
#include <atomic>

#include "Core/CArray.h"
#include "Core/CHostHeldCount.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace qen {

/// A factory with its vendor record and a list of registered classes, answering
/// IPluginFactory, IPluginFactory2 and IPluginFactory3 (the same classes in UTF-16). Reference
/// counted; the last release deletes it and, when it is the global factory, clears
/// GlobalFactory so that the next getProjectFactory makes a new one. Made and registered on
/// the host's main thread; the queries may come from any thread once registration is done.
class CPluginFactory final : private CHostHeldCount, public CCheckedObject, public Steinberg::IPluginFactory3 {
 public:
  /// Makes one instance of a class with one reference for the caller, or returns null.
  using CreateFunction = Steinberg::FUnknown* (*)(void* context);

  /// The factory handed out to hosts; null while none exists. Main thread.
  static CPluginFactory* GlobalFactory;

  /// What the module's GetPluginFactory returns: the global factory with one more reference
  /// when it exists; else a new one with one reference for the caller, made from the shared
  /// tree's "project" object (CPluginProjectInfo) with its one class made by create (context
  /// null), which becomes the global factory. Null, making nothing, without a shared tree, a
  /// "project" or a valid "plugin-uuid", or when memory runs out. Main thread.
  static Steinberg::IPluginFactory* getProjectFactory(CreateFunction create);

  /// A factory without classes, with a copy of info and one reference for the caller.
  explicit CPluginFactory(const Steinberg::PFactoryInfo& info) noexcept;
  CPluginFactory(const CPluginFactory&) = delete;
  CPluginFactory& operator=(const CPluginFactory&) = delete;

  /// Offers one more class, described by info and made by create with context. False, adding
  /// nothing, for a null create or when the list cannot grow.
  bool registerClass(const Steinberg::PClassInfo2& info, CreateFunction create, void* context);

  // --- FUnknown ---
  /// FUnknown, IPluginFactory, IPluginFactory2 and IPluginFactory3, with one more reference.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  /// Drops one reference; the last deletes the factory (see the class comment).
  Steinberg::uint32 PLUGIN_API release() override;

  // --- IPluginFactory ---
  /// Copies the vendor record; kInvalidArgument for a null info.
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  /// The number of registered classes.
  Steinberg::int32 PLUGIN_API countClasses() override;
  /// The first fields of class index's record; kInvalidArgument for a null info or a bad index.
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  /// Makes an instance of the class classId and asks it for interfaceId, which *object then
  /// holds with one reference. kNoInterface, with *object null, for an unknown class, a failed
  /// creation or an interface the instance lacks; kInvalidArgument without classId, interfaceId
  /// or object.
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString classId, Steinberg::FIDString interfaceId,
                                               void** object) override;

  // --- IPluginFactory2 ---
  /// Class index's whole record; kInvalidArgument for a null info or a bad index.
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;

  // --- IPluginFactory3 ---
  /// Class index's record with its name, vendor, version and SDK version widened to UTF-16
  /// (every byte one code point); kInvalidArgument for a null info or a bad index.
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  /// Not implemented: the factory needs nothing of the host.
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

 private:
  struct CClass {
    Steinberg::PClassInfo2 info;
    CreateFunction create;
    void* context;
  };

  ~CPluginFactory();
  /// Class index's entry; null for a bad index.
  const CClass* findClass(Steinberg::int32 index) const noexcept;

  Steinberg::PFactoryInfo factoryInfo;
  CArray<CClass> classes;
  std::atomic<Steinberg::uint32> references{1};
};

}  // namespace qen
