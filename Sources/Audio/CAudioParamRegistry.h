#pragma once
// The parameter registry ("audio:param-registry"): stores and applies presets of the parameters
// under its hierarchy. So far it offers the split of preset names, which state lists, the host
// binding and the preset interface share, and what parameters and the collector ask of it:
// which parameters join it, which it stores, and its preset-name parameter.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateNotifier.h"

namespace qen {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamSync;
struct CAudioParamChangeData;
struct CAudioParamDist;

/// Presets of the parameters whose full names begin with the registry's hierarchy.
class CAudioParamRegistry : public CObject, public CUpdateNotifier {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// A parameter accepted by addParam and not yet in the parameter map.
  struct CRegItem {
    CAudioParam* param;
    /// The collector's key of the parameter (not copied).
    const CString* name;
  };

  CAudioParamRegistry() = default;
  ~CAudioParamRegistry() override = default;

  /// Splits a preset name at its first ":": id the text before it, name the text after it.
  /// Without a ":" id is empty and name the whole text.
  static void separateIdAndName(const CString& fullName, CString& id, CString& name);

  /// Accepts param when name is longer than the hierarchy prefix and begins with it (code
  /// point by code point): queues it for the parameter map and, on a registry with a
  /// preset-name parameter that is neither enumerated nor master, enters itself in the
  /// parameter's registry list. Called by the collector under its lock; name must live as long
  /// as the parameter.
  bool addParam(const CString* name, CAudioParam* param);
  /// Moves the accepted parameters into the parameter map, under their names relative to the
  /// hierarchy. The caller holds the parameter-map lock.
  void processParamMap();
  /// True when the registry stores the parameter held by sync: its description is storable,
  /// or persistent with withPersistent, or global on a registry that stores global parameters.
  bool isParamStorable(CAudioParamSync& sync, bool withPersistent) const;
  /// Applies the first session preset (master registries); called once by the collector's
  /// enableRegistries after every existing parameter was offered.
  void enable();
  /// Follows a change of the enumeration parameter linked to this registry (enumerated
  /// registries with an enumeration bank).
  void updateEnumPresets(const CAudioParamChangeData& change, const CAudioParamDist& dist);

  /// The full-name prefix of the registry's parameters: the hierarchy and ".".
  const CString& getHierarchyPrefix() const noexcept { return hierarchyPrefix; }
  bool getIsEnumerated() const noexcept { return isEnumerated; }
  bool getIsMaster() const noexcept { return isMaster; }
  /// The string parameter showing the current preset's name, or null.
  CAudioParam* getPresetNameParam() const noexcept { return presetNameParam; }
  /// Guards the parameter map.
  CSyncObject& getParamMapSync() noexcept { return paramMapSync; }
  /// Relative name to parameter; read under the parameter-map lock after processParamMap.
  const CMap<CString, CAudioParam*>& getParamMap() const noexcept { return paramMap; }

 protected:
  CString hierarchyPrefix;
  bool isEnumerated = false;
  bool isElementEnum = false;
  bool isMaster = false;
  bool isGlobalParamStorable = false;
  CString id;
  CAudioParamCollector* collector = nullptr;
  CAudioParam* presetNameParam = nullptr;
  CSyncObject paramMapSync;
  CMap<CString, CAudioParam*> paramMap;
  CSyncObject pendingSync;
  CArray<CRegItem, 48> pending;
};

}  // namespace qen
