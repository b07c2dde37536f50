#pragma once
// The plug-in control ("ui:plugin-control"): an invisible interface object that carries the
// plug-in-wide A/B, copy and reset commands to the master parameter registry, and keeps the
// registry's default values equal to the default preset the user stored ("default-preset" in
// the local settings store). It acts only as a registry listener of the audio client.
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppDataListener.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceRegistryListener.h"

namespace qen {

class CPluginControl;

/// Hears the local store's writes of "default-preset" and has its owner read the item again,
/// through the owner's event bridge (so on the owner's thread, after the write returned).
class CPluginControlDefPresetListener : public CAppDataListener<CPluginControl> {
 public:
  explicit CPluginControlDefPresetListener(CPluginControl* owner) noexcept : CAppDataListener(owner) {}
  /// Detaches from the store while the listener is whole.
  ~CPluginControlDefPresetListener() override;
  /// Any thread: posts "default-preset-update" to the owner; the record is not looked at.
  void onUpdate(const CUpdateData* data) override;
};

/// See the file comment. Attributes read at set-up: "interface-client" (the audio client,
/// required) and "param-registry" (the registry to listen to; empty: none, and then every
/// request is skipped). Interface thread only.
class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Creator of "ui:plugin-control".
  static CObject* create();
  /// CObject's handlers, then the events "on-ab", "on-copy", "on-reset" and
  /// "default-preset-update".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each calls the virtual method of its name and adds a location line to its error.
  static CErrorCode _onAB(CObject* object);
  static CErrorCode _onCopy(CObject* object);
  static CErrorCode _onReset(CObject* object);
  static CErrorCode _onDefaultPresetUpdate(CObject* object);

  /// Not listening (id -1), no default preset, the store listener detached.
  CPluginControl();
  /// Detaches the store listener and frees the default preset.
  ~CPluginControl() override;

  /// Binds the client, reads the stored default preset and subscribes to "param-registry";
  /// the subscription hands a default preset found to the audio side at once. Without a client
  /// nothing is subscribed (the failed look-up is logged).
  CErrorCode init() override;
  /// Attaches the store listener to "default-preset" of the local store.
  CErrorCode initChilds() override;
  /// Detaches the store listener and ends the registry subscription.
  void releaseListeners() override;

  /// The subscription is in place: sends the default preset read so far, if any.
  void onRegistryAttach() override;
  /// "on-ab": the live values and the comparison preset change places. Always succeeds.
  virtual CErrorCode onAB();
  /// "on-copy": the live values become the comparison preset. Always succeeds.
  virtual CErrorCode onCopy();
  /// "on-reset": every storable parameter returns to its default value. Always succeeds.
  virtual CErrorCode onReset();
  /// "default-preset-update": reads the stored default preset again and sends the one last
  /// read successfully. Always succeeds.
  virtual CErrorCode onDefaultPresetUpdate();

  /// Reads "default-preset" (cached copy first); a readable preset replaces the default preset,
  /// anything else (no item, damaged data) keeps the previous one without a message.
  void loadDefaultPreset();

  /// The registry listener id, -1 while not listening.
  int getRegistryListenerId() const noexcept { return registryListenerId; }
  /// The default preset last read (an empty preset until one was read); never null after init.
  const CAudioPreset* getDefaultPreset() const noexcept { return defaultPreset.get(); }
  /// True once a default preset has been read successfully.
  bool getIsDefaultPresetLoaded() const noexcept { return isDefaultPresetLoaded; }

 private:
  /// The client when the object listens to a registry and the client resolves, else null.
  CAudioInterfaceClient* listeningClient();
  /// Sends the default preset when one was read and the object listens.
  void sendDefaultPreset();

  int registryListenerId = -1;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  CPluginControlDefPresetListener defPresetListener;
  CPtrKeeper<CAudioPreset*> defaultPreset;
  bool isDefaultPresetLoaded = false;
};

}  // namespace qen
