#pragma once
// A value list whose own values are computed from the audio side ("ui:value-list"): by its
// "mode" it lists the channel groups, the current group, the internal, input or output
// channels, a numeric scale, the choices of an enumerated parameter, the values of a
// parameter's elements, or routing labels. Counts come from the interface client, names and
// values from interface parameters the list makes as its own children and hosts.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

namespace qen {

class CUIParam;

/// See the file comment. Interface thread only; no locks. Until every required slot holds a
/// parameter and every registered parameter is active, the list holds no strings at all.
class CValueListAudio : public CValueList, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// The slot of an interface parameter, chosen by the parameter's own object name.
  enum EParamSlot {
    ParamGrouping = 0,        // "ui-param-grouping"
    ParamGroupNames = 1,      // "ui-param-group-names"
    ParamInChannelNames = 2,  // "ui-param-in-channel-names"
    ParamInRouting = 3,       // "ui-param-in-routing"
    ParamMSPairs = 6,         // "ui-param-ms-pairs"
    ParamSidechain = 7,       // "ui-param-sidechain"
    ParamChannelMute = 8,     // "ui-param-channel-mute"
    ParamValue = 9,           // "ui-param-value"
    ParamGroupColor = 10,     // "ui-param-group-color"
  };

  /// The modes of "mode", by number.
  enum EMode {
    ModeManual = 0,
    ModeGroups = 1,
    ModeCurrentGroup = 2,
    ModeChannels = 3,
    ModeInputs = 4,
    ModeMinMax = 5,
    ModeOutputs = 6,
    ModeRoutingLabels = 7,
    ModeEnumValue = 8,
    ModeParamValues = 9,
  };

  /// The routing label modes of "routing-label-mode", by number.
  enum ERoutingLabelMode {
    RoutingFull = 0,
    RoutingActiveChannels = 1,
    RoutingActiveChannelNames = 2,
    RoutingActiveGroups = 3,
    RoutingActiveGroupsWithChannels = 4,
    RoutingActiveGroupPerChannel = 5,
  };

  /// One registered interface parameter (a child of the list, not owned) and its activity as
  /// last reported.
  struct CParamListItem {
    bool active = false;
    CUIParam* param = nullptr;
  };

  /// Creator of "ui:value-list".
  static CObject* create();
  /// The value list's handlers, then "routing-label-show-all-groups", "value-count" and the
  /// event "group-change".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrRoutingLabelShowAllGroups(CObject* object, CAttribute& attribute);
  static CErrorCode _attrValueCount(CObject* object, CAttribute& attribute);
  static CErrorCode _onGroupChange(CObject* object, CEventParams& params);

  CValueListAudio() = default;
  ~CValueListAudio() override = default;

  /// Reads the mode, binds the client and the group selector the mode needs, listens to their
  /// events and makes the mode's interface parameters. An unknown mode or routing label mode, a
  /// missing client and a failed parameter fail the building.
  CErrorCode init() override;
  /// Appends the own values of the mode; nothing (and no fixed item either) while the
  /// parameters are not all there and active.
  CErrorCode updateValues(CStructArray<CString, 32>& values) override;

  // CUIParamUpdateHandler, as a direct host of its parameters
  /// Puts the parameter in the slot of its name (others are ignored) and notes its activity.
  void registerParam(CUIParam* param) override;
  void activateParam(CUIParam* param) override;
  void deactivateParam(CUIParam* param) override;
  /// Any value change of a registered parameter recomputes the list.
  CErrorCode updateParamState(CUIParam* param, int elementOffset, int elementCount) override;

  /// "routing-label-show-all-groups": a new flag recomputes the list.
  virtual CErrorCode attrRoutingLabelShowAllGroups(CAttribute& attribute);
  /// "value-count": a new count recomputes the list.
  virtual CErrorCode attrValueCount(CAttribute& attribute);
  /// "group-change": a new "index" (-1 when none) becomes the current group and recomputes.
  virtual CErrorCode onGroupChange(CEventParams& params);

  /// Adds a slot that must hold a parameter before anything is listed.
  void requireParam(EParamSlot slot);
  /// Records a parameter's activity; a change of the overall activity recomputes the list.
  CErrorCode checkParamActivation(CUIParam* param, bool isActive);
  /// Binds the group selector named by "group-selector", follows its "group-change" and takes
  /// its group as the current one. Without a selector the current group is left as it is.
  void linkToGroupSelector();
  /// Appends the routing labels of the routing label mode.
  CErrorCode updateRoutingValues(CStructArray<CString, 32>& values);

  // --- state ---
  int getMode() const noexcept { return mode; }
  int getRoutingLabelMode() const noexcept { return routingLabelMode; }
  int getCurrentGroup() const noexcept { return currentGroup; }
  int getFormatMode() const noexcept { return formatMode; }
  bool getAreAllParamsActive() const noexcept { return allParamsActive; }
  /// The parameter registered in a slot, or null.
  CUIParam* getSlotParam(EParamSlot slot) const;

 private:
  /// The parameter of a slot while it is registered and active, else null.
  CUIParam* activeParam(EParamSlot slot) const;
  /// Whether every required slot holds a parameter.
  bool hasRequiredParams() const;
  /// Makes the interface parameter name from the "ui-param-tag" template with these attributes.
  CErrorCode createParam(const char* name, const CString& bridge, const CString* selector);
  /// The client's count read by getter, 0 without a client.
  int clientCount(int (CAudioInterfaceClient::*getter)() const noexcept);
  /// The text of an element of a parameter in the given format mode, "?" when empty if asked.
  static CString elementText(CUIParam* param, int element, int textFormatMode, bool questionWhenEmpty);
  /// The letter of an internal channel: "C" for channel 0.
  static CString channelLetter(int channel);
  /// The text in parentheses.
  static CString enclosed(const CString& text);
  void listMinMax(CStructArray<CString, 32>& values);
  // Gives every mark of a min-max scale the full format's digits when two neighbours read alike.
  void distinguishNeighbours(CStructArray<CString, 32>& values);
  void listEnumValues(CStructArray<CString, 32>& values);

  CMap<int, CParamListItem> params;
  int currentGroup = -1;
  CString format;
  int formatMode = -1;
  CTarget<CParamGroupSelector*> groupSelector;
  CTarget<CAudioInterfaceClient*> interfaceClient;
  bool allParamsActive = true;
  bool hideReserve = false;
  bool showAllGroups = false;
  int mode = ModeManual;
  CArray<EParamSlot, 32> requiredSlots;
  int routingLabelMode = RoutingFull;
  int valueCount = 0;
  double minValue = 0.0;
  double maxValue = 0.0;
};

}  // namespace qen
