/*
 * Builds and serves the module's plug-in factory. getProjectFactory fills it from the project's
 * shared description and registers one class; the interface methods answer a host's class queries
 * from the registered list; createInstance matches a class identifier and hands back the interface
 * asked for. GlobalFactory points at the live factory without holding a reference of its own. The
 * reference count alone decides the factory's life, and release clears the pointer before
 * deleting, so the next getProjectFactory builds a new one.
 */
#include "Formats/VST3/CPluginFactory.h"

#include <cstring>

#include "Formats/VST3/CPluginProjectInfo.h"

using namespace Steinberg;

namespace qen {

namespace {

// Widens a zero-terminated field of size bytes to UTF-16, one code point per byte.
void widen(char16* to, const char8* from, int size) noexcept {
  int i = 0;
  // Copies at most size - 1 bytes and stops at the first zero. The second loop zero-fills the
  // rest, so the field is always terminated: size 4 and "ab" give 'a', 'b', 0, 0.
  for (; i < size - 1 && from[i] != 0; ++i) to[i] = static_cast<char16>(static_cast<unsigned char>(from[i]));
  for (; i < size; ++i) to[i] = 0;
}

}  // namespace

CPluginFactory* CPluginFactory::GlobalFactory = nullptr;

IPluginFactory* CPluginFactory::getProjectFactory(CreateFunction create) {
  // Later calls share the one factory: each adds a reference that the host's release takes back.
  if (GlobalFactory) {
    GlobalFactory->addRef();
    return GlobalFactory;
  }
  CPluginProjectInfo project;
  if (!project.readShared()) return nullptr;
  auto* made = new CPluginFactory(project.factory);
  if (!made) return nullptr;
  // On failure the only reference is dropped, which deletes the new factory; GlobalFactory is
  // still null then, so release leaves it alone.
  if (!made->registerClass(project.plugin, create, nullptr)) {
    made->release();
    return nullptr;
  }
  // The construction's reference is the one handed to the caller; the global pointer adds none.
  GlobalFactory = made;
  return made;
}

CPluginFactory::CPluginFactory(const PFactoryInfo& info) noexcept : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() = default;

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
  if (!create) return false;
  // Compares counts because add reports no failure itself: an unchanged count means the list did
  // not grow.
  const int before = classes.getItemCount();
  classes.add(CClass{info, create, context});
  return classes.getItemCount() > before;
}

const CPluginFactory::CClass* CPluginFactory::findClass(int32 index) const noexcept {
  // The index comes from the host, so negative and past-the-end values give null instead of an
  // entry.
  return index >= 0 && index < classes.getItemCount() ? &classes[index] : nullptr;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** object) {
  QUERY_INTERFACE(iid, object, FUnknown::iid, IPluginFactory3)
  QUERY_INTERFACE(iid, object, IPluginFactory::iid, IPluginFactory3)
  QUERY_INTERFACE(iid, object, IPluginFactory2::iid, IPluginFactory3)
  QUERY_INTERFACE(iid, object, IPluginFactory3::iid, IPluginFactory3)
  *object = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return ++references; }

uint32 PLUGIN_API CPluginFactory::release() {
  // The decrement is atomic, so only the thread that sees zero deletes.
  const uint32 left = --references;
  if (left == 0) {
    // Only the global factory clears the pointer; a factory made directly leaves it untouched.
    if (GlobalFactory == this) GlobalFactory = nullptr;
    delete this;
  }
  return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = factoryInfo;
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return classes.getItemCount(); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  const CClass* const entry = findClass(index);
  if (!info || !entry) return kInvalidArgument;
  *info = PClassInfo();
  std::memcpy(info->cid, entry->info.cid, sizeof(TUID));
  info->cardinality = entry->info.cardinality;
  std::memcpy(info->category, entry->info.category, sizeof(info->category));
  std::memcpy(info->name, entry->info.name, sizeof(info->name));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  const CClass* const entry = findClass(index);
  if (!info || !entry) return kInvalidArgument;
  *info = entry->info;
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  const CClass* const entry = findClass(index);
  if (!info || !entry) return kInvalidArgument;
  const PClassInfo2& from = entry->info;
  *info = PClassInfoW();
  std::memcpy(info->cid, from.cid, sizeof(TUID));
  info->cardinality = from.cardinality;
  std::memcpy(info->category, from.category, sizeof(info->category));
  widen(info->name, from.name, PClassInfo::kNameSize);
  info->classFlags = from.classFlags;
  std::memcpy(info->subCategories, from.subCategories, sizeof(info->subCategories));
  widen(info->vendor, from.vendor, PClassInfoW::kVendorSize);
  widen(info->version, from.version, PClassInfoW::kVersionSize);
  widen(info->sdkVersion, from.sdkVersion, PClassInfoW::kVersionSize);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown*) { return kNotImplemented; }

tresult PLUGIN_API CPluginFactory::createInstance(FIDString classId, FIDString interfaceId, void** object) {
  if (!object) return kInvalidArgument;
  *object = nullptr;
  if (!classId || !interfaceId) return kInvalidArgument;
  for (int i = 0; i < classes.getItemCount(); ++i) {
    const CClass& entry = classes[i];
    // The first class with a matching identifier wins; a later duplicate is counted but never
    // made.
    if (std::memcmp(entry.info.cid, classId, sizeof(TUID)) != 0) continue;
    FUnknown* const instance = entry.create(entry.context);
    if (!instance) return kNoInterface;
    // create gave one reference and a successful query adds one, so releasing the creation's
    // reference leaves *object holding exactly one.
    const tresult result = instance->queryInterface(interfaceId, object);
    instance->release();
    if (result != kResultOk) *object = nullptr;
    // Whatever failure the instance returned, the host sees kNoInterface.
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

}  // namespace qen
