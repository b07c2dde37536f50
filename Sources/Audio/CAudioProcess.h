#pragma once
// The container process: a composite whose work is done by child processes made from its
// definition's sub-process definitions, wired to each other, to its input ports and to its
// output by an automatic chain and by link definitions, under link and bypass states that
// parameters switch while audio runs.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"

namespace qen {

class CAudioProcessBypassState;
class CAudioProcessBypassStateDef;
class CAudioProcessDefBase;
class CAudioProcessLinkDef;
class CAudioProcessLinkState;
class CAudioProcessLinkStateDef;

/// Made by a container definition (CAudioProcessDef). The wiring is computed, not stored: at
/// the first block and whenever a link or bypass state parameter changed, update rebuilds it on
/// the audio thread, making the processes of children that gain their first link and deleting
/// those of children that lose their last; links that stay are neither detached nor attached
/// again. Children run each block in an order that puts every child after its sources. A node
/// child (definition tag "audio:modNode") never gets a process: its consumers are fed by its
/// sources directly. Owns its child entries with their processes and its states; definitions
/// and parameters are not owned. The owner disconnects the container before deleting it.
class CAudioProcess : public CAudioProcessBase {
 public:
  /// One child: its definition, its process while active, and the links into it.
  struct CProcessDef : public CCheckedObject {
    /// One link into a child or into the container's output.
    struct CSrcLink {
      /// The source child; null for the container's input.
      CProcessDef* src;
      /// The source's output page, or the container's input port when src is null.
      std::int32_t srcPort;
      /// The destination's input port.
      std::int32_t dstPort;
      /// How many times the current rebuild asked for the link.
      std::int32_t refs;
      /// refs of the previous rebuild; a link with prevRefs > 0 is wired.
      std::int32_t prevRefs;
    };

    /// The container's name, ".", the child's name; the child's process is named by it.
    CString fullName;
    /// False once the child was marked for removal.
    bool isWanted = true;
    /// The child's definition has the tag "audio:modNode".
    bool isNode = false;
    /// The child's definition (not owned).
    const CAudioProcessDefBase* def = nullptr;
    /// The child's process while the entry is active and the process could be made.
    CPtrKeeper<CAudioProcessBase*> process;
    /// The links into this child.
    CArray<CSrcLink, 32> links;
    /// The child's position in definition order among the active entries, while the
    /// processing order is built.
    std::int32_t sortIndex = 0;
    /// Scratch of the processing order: placed in the current rebuild.
    bool isPlaced = false;
    /// Scratch of the node expansion: the node's sources are being expanded.
    bool isExpanding = false;
    /// Scratch of the validity walk: the number of the walk that last visited the entry.
    std::uint32_t walkMark = 0;
  };
  using CSrcLink = CProcessDef::CSrcLink;

  /// The tag of node definitions.
  static constexpr const char* NodeTag = "audio:modNode";

  /// A container without children whose output is that of its child outputs.
  CAudioProcess();
  /// Frees the processing order, the active set, the states, the entries with their processes
  /// (not disconnected) and the output links, then the base part.
  ~CAudioProcess() override;

  /// Makes an entry for every sub-definition that is not a prototype and the run-time link and
  /// bypass states; fails when the definition is not a container's or a child name is taken.
  /// No child process exists yet.
  CErrorCode init() override;
  /// The base's clear, then clear of every child in the processing order. // audio thread
  void clear() noexcept override;
  /// Applies the received events of the state parameters and rebuilds the wiring when a state
  /// asks for it (or at the first block). Allocates nothing when no link changes.
  void update() override;
  /// Acquires the block's inputs (which may rebuild the wiring), lets go of the container's
  /// own hold on them, runs the children in processing order and lets the children left out
  /// of it give back what they were handed. // audio thread
  void process() override;
  /// Disconnects every active child's process, then the container itself.
  void disconnect() override;
  /// While its inputs are at rest, no child is left out of the processing order and every
  /// child only passes its inputs (the asked ones added to asked): the container's own block
  /// only forwards along its routes.
  bool isOnlyPassingInputs(CAskedStages& asked) noexcept override;  // audio thread
  /// The container's own events (its links and bypass states may change), then those of the
  /// children in processing order; false as soon as one refuses.
  bool takeEventsBeforePass(int length) noexcept override;  // audio thread
  /// The base's count and that of every child process, the idle ones included.
  int countPeakBlocks() const noexcept override;
  /// The base's reservation and that of every child process, the idle ones included.
  bool reserveForProcessing() noexcept override;

  /// Adds a child entry named name (the part after the container's name) for def; fails with
  /// DupeName when the name is taken.
  CErrorCode addProcess(const CAudioProcessDefBase* def, const CString& name);
  /// Marks the child for removal at the next rebuild; nothing when there is no such child.
  void removeProcess(const CString& name);
  /// Makes a link state that follows the definition's parameter (its full name as written) for
  /// the container's group and element.
  void addLinkState(const CAudioProcessLinkStateDef* def);
  /// Makes a bypass state that follows the definition's parameter (and second parameter),
  /// named relative to the container, for the container's group and element.
  void addBypassState(const CAudioProcessBypassStateDef* def);
  /// The child entry of that name when it is wanted and not bypassed, else null.
  CProcessDef* findProcess(const CString& name) const;
  /// True when the bypass state named by the definition's "bypass-state-id" exists and is
  /// enabled for the container's element index.
  bool isProcessBypassed(const CAudioProcessDefBase* def) const;
  /// True when any bypass state the link names exists and is enabled for the container's
  /// element index.
  bool isProcessLinkBypassed(const CAudioProcessLinkDef* def) const;

  /// The child entry of that name whatever its state, or null.
  CProcessDef* getEntry(const CString& name) const;
  /// The child entries in definition order.
  const CArray<CProcessDef*, 32>& getProcesses() const noexcept { return processes; }
  /// The links into the container's output.
  const CArray<CSrcLink, 32>& getOutputLinks() const noexcept { return outputLinks; }
  /// Each entry an established link touches, with the number of link ends; null stands for the
  /// container's output.
  const CMap<CProcessDef*, int>& getActiveSet() const noexcept { return activeSet; }
  /// The children's processes in processing order.
  const CArray<CAudioProcessBase*, 32>& getActiveOrder() const noexcept { return activeOrder; }
  /// The processes of active children that the processing order leaves out (a cycle): they
  /// do not run, and each block gives back what was delivered to them.
  const CArray<CAudioProcessBase*, 32>& getIdleProcesses() const noexcept { return idleProcesses; }
  /// The run-time link states in definition order.
  const CInitArray<CPtrKeeper<CAudioProcessLinkState*>, 32>& getLinkStates() const noexcept { return linkStates; }
  /// The run-time bypass states in definition order.
  const CInitArray<CPtrKeeper<CAudioProcessBypassState*>, 32>& getBypassStates() const noexcept {
    return bypassStates;
  }

 private:
  // The container's name, or the empty text.
  const CString& ownName() const noexcept;

  // Rebuilds the links, the child processes and the processing order.
  void updateLinks();
  // Starts a rebuild: every link's refs become its prevRefs and refs 0.
  void clearLinkRefs();
  // Asks for every link that should exist: the automatic chain and the current link groups.
  void createLinks();
  // Asks for the links of the automatic chain.
  void createChainLinks();
  // True when the child belongs to the automatic chain.
  bool isInChain(const CProcessDef* entry) const;
  // True when the link groups of this state id exist now.
  bool isLinkStateCurrent(int stateId) const;
  // Asks for one link definition in pass 0 (links into nodes) or pass 1 (the others).
  void createDefLink(const CAudioProcessLinkDef* link, int pass);
  // Asks for a link from each source of the node to dst's port dstPort.
  void createNodeLinks(CProcessDef* node, CProcessDef* dst, int dstPort);
  // Asks once more for a link, adding it when it is new.
  void createLink(CProcessDef* src, int srcPort, CProcessDef* dst, int dstPort);
  // Takes the inputs from every wanted child that no chain of port-0 links connects to the
  // container's input.
  void cleanupLinks();
  // True when a chain of port-0 links leads from the entry to the container's input.
  bool isDefLinkValid(CProcessDef* entry);
  // Undoes the links no longer asked for and wires the new ones of dst (null: the output).
  void updateProcessLinks(CProcessDef* dst, CArray<CSrcLink, 32>& links);
  // Wires one new link into dst.
  void wireLink(const CSrcLink& link, CProcessDef* dst);
  // Undoes the wiring of one established link into dst.
  void unwireLink(const CSrcLink& link, CProcessDef* dst);
  // Drops the links no rebuild asked for from the nodes' lists.
  void dropNodeLinks();
  // Deletes the entries marked for removal.
  void dropRemovedEntries();
  // Counts one more link end at the entry, making its process at the first.
  void addActiveProcess(CProcessDef* entry);
  // Counts one link end less at the entry, disconnecting and deleting its process at the last.
  void removeActiveProcess(CProcessDef* entry);
  // Rebuilds the processing order, and the list of children it leaves out, from the active set.
  void updateActiveOrder();
  // Appends process to list; logs failure when the list cannot grow.
  void appendProcess(CArray<CAudioProcessBase*, 32>& list, CAudioProcessBase* process, const char* failure) const;

  CArray<CSrcLink, 32> outputLinks;
  CMap<CString, CPtrKeeper<CProcessDef*>> processesByName;
  CArray<CProcessDef*, 32> processes;
  CInitArray<CPtrKeeper<CAudioProcessLinkState*>, 32> linkStates;
  CInitArray<CPtrKeeper<CAudioProcessBypassState*>, 32> bypassStates;
  CMap<int, CAudioProcessBypassState*> bypassStatesById;
  std::int32_t removalCount = 0;
  bool linksDirty = true;
  CMap<CProcessDef*, int> activeSet;
  CArray<CAudioProcessBase*, 32> activeOrder;
  CArray<CAudioProcessBase*, 32> idleProcesses;
  // The number of the latest validity walk.
  std::uint32_t walkCount = 0;
};

}  // namespace qen
