// The container process's wiring: which links should exist (automatic chain, link groups of
// the current link states, node expansion), which children they connect to the input, the
// attaching and detaching of what changed, and the processing order.
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkState.h"

namespace qen {

void CAudioProcess::updateLinks() {  // audio thread
  // Each link's old count is saved in prevRefs and its count reset, so updateProcessLinks can tell
  // new, kept and dropped links apart.
  clearLinkRefs();
  createLinks();
  cleanupLinks();
  for (auto it = processesByName.begin(); it != processesByName.end(); ++it) {
    CProcessDef* entry = it.value();
    // Nodes are never wired: their links only gather sources for createNodeLinks, and
    // dropNodeLinks prunes them afterwards.
    if (!entry->isNode) updateProcessLinks(entry, entry->links);
  }
  updateProcessLinks(nullptr, outputLinks);
  dropNodeLinks();
  // Entries are dropped only after the loops above have unwired every link that touched them.
  if (removalCount > 0) dropRemovedEntries();
  updateActiveOrder();
}

void CAudioProcess::clearLinkRefs() {
  auto restart = [](CArray<CSrcLink, 32>& links) {
    for (int i = 0; i < links.getItemCount(); ++i) {
      links[i].prevRefs = links[i].refs;
      links[i].refs = 0;
    }
  };
  for (auto it = processesByName.begin(); it != processesByName.end(); ++it) restart(it.value()->links);
  restart(outputLinks);
}

void CAudioProcess::createLinks() {
  // A container whose init refused its definition asks for no link.
  const auto* containerDef = dynamic_cast<const CAudioProcessDef*>(def);
  // Without a container definition no link is counted, so every link from the last round is
  // unwired.
  if (!containerDef) return;
  if (containerDef->getIsAutoLinks()) createChainLinks();
  const auto& linkDefs = containerDef->getLinkDefs();
  for (auto it = linkDefs.begin(); it != linkDefs.end(); ++it) {
    // Link groups are keyed by state id; -1 always counts, and any other id counts only while some
    // link state has that value.
    if (!isLinkStateCurrent(it.key())) continue;
    const CAudioProcessDef::CLinkGroup& group = it.value();
    // Links into nodes first, so that every link resolved through a node finds all its sources.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < group.getItemCount(); ++i) createDefLink(group[i], pass);
  }
}

bool CAudioProcess::isInChain(const CProcessDef* entry) const {
  return entry->isWanted && !entry->def->getIsOutOfOrder() && !isProcessBypassed(entry->def);
}

void CAudioProcess::createChainLinks() {
  // Links into nodes first, so that every link resolved through a node finds all its sources.
  CProcessDef* previous = nullptr;
  for (int i = 0; i < processes.getItemCount(); ++i) {
    CProcessDef* entry = processes[i];
    if (!isInChain(entry)) continue;
    // The first pass links each node to the chain entry before it, or to the input when none comes
    // before, so its sources are all known before the second pass expands it.
    if (entry->isNode) createLink(previous, 0, entry, 0);
    previous = entry;
  }
  previous = nullptr;
  for (int i = 0; i < processes.getItemCount(); ++i) {
    CProcessDef* entry = processes[i];
    if (!isInChain(entry)) continue;
    if (!entry->isNode) {
      // A process that follows a node takes the node's sources through createNodeLinks instead of
      // a link from the node itself.
      if (previous && previous->isNode)
        createNodeLinks(previous, entry, 0);
      else
        createLink(previous, 0, entry, 0);
    }
    previous = entry;
  }
  // An empty chain makes no link to the output.
  if (!previous) return;
  if (previous->isNode)
    createNodeLinks(previous, nullptr, 0);
  else
    createLink(previous, 0, nullptr, 0);
}

bool CAudioProcess::isLinkStateCurrent(int stateId) const {
  if (stateId == -1) return true;
  for (int i = 0; i < linkStates.getItemCount(); ++i)
    if (linkStates[i]->value == stateId) return true;
  return false;
}

void CAudioProcess::createDefLink(const CAudioProcessLinkDef* link, int pass) {
  if (isProcessLinkBypassed(link)) return;
  CProcessDef* src = nullptr;
  if (link->getSrcName() != "*" && !(src = findProcess(link->getSrcName()))) return;
  CProcessDef* dst = nullptr;
  if (link->getDstName() != "*" && !(dst = findProcess(link->getDstName()))) return;
  // A link from "*" to "*" would join input to output directly and is not made; links naming an
  // unknown child were already skipped above.
  if (!src && !dst) return;
  const bool intoNode = dst && dst->isNode;
  // Pass 0 makes only links into nodes, and pass 1 makes all the others, expanding any link that
  // comes out of a node.
  if (pass == 0) {
    if (intoNode) createLink(src, link->getSrcPort(), dst, link->getDstPort());
  } else if (!intoNode) {
    if (src && src->isNode)
      createNodeLinks(src, dst, link->getDstPort());
    else
      createLink(src, link->getSrcPort(), dst, link->getDstPort());
  }
}

void CAudioProcess::createNodeLinks(CProcessDef* node, CProcessDef* dst, int dstPort) {
  // Nodes that feed each other in a circle feed nothing more once the circle closes.
  if (node->isExpanding) return;
  node->isExpanding = true;
  for (int i = 0; i < node->links.getItemCount(); ++i) {
    const CSrcLink link = node->links[i];
    // Only links counted in this round are expanded; links left over from the last round with refs
    // 0 are ignored.
    if (link.refs <= 0) continue;
    if (link.src && link.src->isNode)
      createNodeLinks(link.src, dst, dstPort);
    else if (link.src || dst)
      createLink(link.src, 0, dst, dstPort);
  }
  node->isExpanding = false;
}

void CAudioProcess::createLink(CProcessDef* src, int srcPort, CProcessDef* dst, int dstPort) {
  CArray<CSrcLink, 32>& links = dst ? dst->links : outputLinks;
  for (int i = 0; i < links.getItemCount(); ++i) {
    CSrcLink& link = links[i];
    // A duplicate with the same source, source port and destination port only raises the count, so
    // one wiring serves every rule that asks for it.
    if (link.src == src && link.srcPort == srcPort && link.dstPort == dstPort) {
      ++link.refs;
      return;
    }
  }
  const int count = links.getItemCount();
  links.add(CSrcLink{src, srcPort, dstPort, 1, 0});
  // A failed add leaves the count unchanged, which is the only sign of the failure.
  if (links.getItemCount() == count) logLine("Unable to allocate memory for a link; the link was left out.");
}

void CAudioProcess::cleanupLinks() {
  for (int i = 0; i < processes.getItemCount(); ++i) {
    CProcessDef* entry = processes[i];
    // A wanted entry whose port-0 feeds do not lead back to the input has all its counts zeroed,
    // so updateProcessLinks unwires its links.
    if (!entry->isWanted || isDefLinkValid(entry)) continue;
    for (int k = 0; k < entry->links.getItemCount(); ++k) entry->links[k].refs = 0;
  }
}

bool CAudioProcess::isDefLinkValid(CProcessDef* entry) {
  if (++walkCount == 0) {
    // The walk numbers wrapped: no mark may claim a visit by this walk.
    for (int i = 0; i < processes.getItemCount(); ++i) processes[i]->walkMark = 0;
    walkCount = 1;
  }
  for (CProcessDef* current = entry;;) {
    // A walk that comes back to an entry runs in a circle that never reaches the input.
    if (current->walkMark == walkCount) return false;
    current->walkMark = walkCount;
    const CSrcLink* feed = nullptr;
    for (int i = 0; i < current->links.getItemCount() && !feed; ++i)
      if (current->links[i].dstPort == 0 && current->links[i].refs > 0) feed = &current->links[i];
    if (!feed) return false;
    // A null source is the container's input, so the walk has reached it and the entry is valid.
    if (!feed->src) return true;
    current = feed->src;
  }
}

void CAudioProcess::updateProcessLinks(CProcessDef* dst, CArray<CSrcLink, 32>& links) {
  int kept = 0;
  for (int i = 0; i < links.getItemCount(); ++i) {
    const CSrcLink link = links[i];
    if (link.refs > 0)
      links[kept++] = link;
    else if (link.prevRefs != 0)
      unwireLink(link, dst);
  }
  (void)links.setItemCount(kept);
  for (int i = 0; i < kept; ++i) {
    const CSrcLink link = links[i];
    // Only links new in this round are wired; links that were live before are already wired.
    if (link.prevRefs <= 0) wireLink(link, dst);
  }
}

// A link is wired only when both of its ends have their processes; since an entry keeps its
// process for as long as any established link touches it, the same holds when it is undone.
void CAudioProcess::wireLink(const CSrcLink& link, CProcessDef* dst) {
  // dst may be null for the output; activeSet then holds null, which updateActiveOrder reads as
  // the output being listed.
  addActiveProcess(dst);
  CAudioProcessBase* const target = dst ? dst->process.get() : nullptr;
  if (!link.src) {
    if (target) addInputRoute(link.srcPort, target, link.dstPort);
    return;
  }
  addActiveProcess(link.src);
  CAudioProcessBase* const source = link.src->process;
  if (!source) return;
  if (!dst)
    attachChildOutput(source);
  else if (target)
    source->attachDownlink(target, link.dstPort, link.srcPort);
}

void CAudioProcess::unwireLink(const CSrcLink& link, CProcessDef* dst) {
  CAudioProcessBase* const target = dst ? dst->process.get() : nullptr;
  if (link.src) {
    CAudioProcessBase* const source = link.src->process;
    if (source && !dst)
      detachChildOutput(source);
    else if (source && target)
      source->detachDownlink(target, link.dstPort, link.srcPort);
    removeActiveProcess(link.src);
  } else if (target) {
    removeInputRoute(link.srcPort, target, link.dstPort);
  }
  // The two removals mirror the two additions in wireLink.
  removeActiveProcess(dst);
}

void CAudioProcess::dropNodeLinks() {
  for (int i = 0; i < processes.getItemCount(); ++i) {
    CProcessDef* entry = processes[i];
    // Non-node arrays were already packed by updateProcessLinks; node arrays are packed here so
    // that only live links stay.
    if (!entry->isNode) continue;
    int kept = 0;
    for (int k = 0; k < entry->links.getItemCount(); ++k)
      if (entry->links[k].refs > 0) entry->links[kept++] = entry->links[k];
    (void)entry->links.setItemCount(kept);
  }
}

void CAudioProcess::dropRemovedEntries() {
  int kept = 0;
  for (int i = 0; i < processes.getItemCount(); ++i) {
    CProcessDef* entry = processes[i];
    if (entry->isWanted) {
      processes[kept++] = entry;
      continue;
    }
    for (auto it = processesByName.begin(); it != processesByName.end(); ++it) {
      if (it.value() != entry) continue;
      processesByName.eraseNode(it.node());
      break;
    }
  }
  (void)processes.setItemCount(kept);
  // The counter is reset so that dropRemovedEntries runs again only after the next removal.
  removalCount = 0;
}

void CAudioProcess::appendProcess(CArray<CAudioProcessBase*, 32>& list, CAudioProcessBase* process,
                                  const char* failure) const {
  const int count = list.getItemCount();
  list.add(process);
  if (list.getItemCount() == count) logLine(failure);
}

void CAudioProcess::updateActiveOrder() {
  // Independent children run in definition order.
  int listed = 0;
  for (int i = 0; i < processes.getItemCount(); ++i) {
    CProcessDef* entry = processes[i];
    entry->isPlaced = false;
    // Active entries get sort indices in definition order.
    if (activeSet.findNode(entry)) entry->sortIndex = listed++;
  }
  const bool outputListed = activeSet.findNode(static_cast<CProcessDef*>(nullptr)) != nullptr;
  auto isReady = [](const CArray<CSrcLink, 32>& links) {
    for (int k = 0; k < links.getItemCount(); ++k)
      if (links[k].src && !links[k].src->isPlaced) return false;
    return true;
  };

  activeOrder.clear();
  int placed = 0;
  bool outputPlaced = false;
  // Each sweep places every ready entry, and the sweeps repeat until one places nothing, so
  // sources always run before the processes they feed.
  for (bool progress = true; progress;) {
    progress = false;
    for (int i = 0; i < processes.getItemCount(); ++i) {
      CProcessDef* entry = processes[i];
      if (entry->isPlaced || !activeSet.findNode(entry) || !isReady(entry->links)) continue;
      entry->isPlaced = true;
      // A child whose process could not be made has nothing to run.
      if (entry->process)
        appendProcess(activeOrder, entry->process, "Unable to allocate memory for the processing order; a child does not run.");
      ++placed;
      progress = true;
    }
    if (outputListed && !outputPlaced && isReady(outputLinks)) {
      outputPlaced = true;
      ++placed;
      progress = true;
    }
  }
  idleProcesses.clear();
  // A cycle leaves entries unplaced: two active entries feeding each other are never ready, so
  // placed stays 0 while listed is 2.
  if (placed == listed + (outputListed ? 1 : 0)) return;
  logLine("process seq err");
  for (int i = 0; i < processes.getItemCount(); ++i) {
    CProcessDef* entry = processes[i];
    // Active entries left unplaced that have a process are listed in idleProcesses instead of the
    // processing order.
    if (entry->isPlaced || !entry->process || !activeSet.findNode(entry)) continue;
    appendProcess(idleProcesses, entry->process,
                  "Unable to allocate memory for the list of children left out; a child keeps the blocks it is handed.");
  }
}

}  // namespace qen
