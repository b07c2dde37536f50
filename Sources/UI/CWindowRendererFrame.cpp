// The window renderer's frame loop: one frame per tick of the render timer, drawing the dirty
// sectors (on the drawing threads too when there are enough of them) and copying drawn sectors
// onto the platform window's surface when it paints.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/CNotifyServer.h"
#include "Core/CSystem.h"
#include "Other/CColor.h"
#include "Platform/CMainLoop.h"
#include "Platform/CViewSurface.h"
#include "Platform/IdleTickPath.h"
#include "UI/CExpressionSystem.h"
#include "UI/CSector.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"

namespace qen {

namespace {

// More dirty sectors than this wake the drawing threads; fewer are drawn by the timer's thread.
constexpr int SectorsDrawnAlone = 2;
// A paint wakes one drawing thread for each this many sectors beyond the first such share: a
// sector's copy is much cheaper than waking a thread, and copies soon share the memory's
// bandwidth, so only very large paints are shared.
constexpr int SectorsPaintedPerThread = 64;

bool isInGrid(const CSectorMap& map, const CPointInt& index) {
  return index.x >= 0 && index.y >= 0 && index.x < map.getColumns() && index.y < map.getRows();
}

// The snapshot holds exactly the views that lead the draw list, in order: only then may they be
// skipped. A view added to the sector, shown again or wanting to be drawn again since the
// snapshot was taken would otherwise be drawn over it, with the snapshot's higher views under it.
bool isSnapshotUsable(const CSector& sector) {
  const int count = sector.staticViews.getItemCount();
  if (count == 0 || count > sector.drawList.getItemCount()) return false;
  for (int i = 0; i < count; ++i) {
    if (sector.drawList[i] != sector.staticViews[i] || sector.staticViews[i]->getIsDynamic()) return false;
  }
  return true;
}

// The dirty rectangle (window pixels) in the pixels of the sector at index, clamped to it.
CRectangleInt dirtyAreaInSector(const CRectangle& dirty, const CPointInt& index) {
  int left = int(std::floor(dirty.x)) - index.x * CSector::Size;
  int top = int(std::floor(dirty.y)) - index.y * CSector::Size;
  int width = int(std::floor(dirty.width)) + 1;
  int height = int(std::floor(dirty.height)) + 1;
  if (width != 0 && height != 0) {
    auto clamp = [](int value) { return value < 0 ? 0 : value > CSector::Size ? CSector::Size : value; };
    const int right = clamp(left + width), bottom = clamp(top + height);
    left = clamp(left);
    top = clamp(top);
    width = right - left;
    height = bottom - top;
  }
  return CRectangleInt(left, top, width, height);
}

}  // namespace

CErrorCode CWindowRenderer::onRenderTimer() {
  if (auto err = render()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::render() {
  ++frameCounter;
  static const CString Render("render");
  if (auto err = sendEvent(Render, false, renderRoute)) return QEN_ERR(std::move(err), getFullName(), "");
  advanceFrameClock();
  if (!sectorMap || sectorMap->getIsResizing()) return {};
  if (auto err = renderFindDirtySectors()) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isEmbedded) {
    if (auto err = updateWindowBoundsReal()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (sectorMap->getDirtySectors().getItemCount() == 0) return {};

  if (auto err = renderDirtySectors()) return QEN_ERR(std::move(err), getFullName(), "");
  showRenderedSectors();
  return {};
}

void CWindowRenderer::advanceFrameClock() {
  frameClock = getSharedData();
  if (frameClock) frameClock->advanceFrame(CMainLoop::getMain().now());
}

bool CWindowRenderer::hasTickWork() {
  if (!isEmbedded || !sectorMap || sectorMap->getIsResizing() || !rootView) return true;
  if (sectorMap->getDirtySectors().getItemCount() > 0) return true;
  static const CString Render("render");
  CNotifyServer* server = getNotifyServer();
  if (!server || renderListeners.find(*server, getFullName(), Render)) return true;
  const CViewArea* area = rootView->getViewArea();
  const CExpressionSystem* system = area ? area->getExpressionSystem() : nullptr;
  return system && system->hasPendingLists();
}

QEN_IDLE_TICK_PATH void CWindowRenderer::passTick(double now) {
  ++frameCounter;
  if (frameClock) frameClock->advanceFrame(now);
}

void CWindowRenderer::fallAsleep() {
  if (frameClock) frameClock->sleepFrameClock();
}

CErrorCode CWindowRenderer::renderFindDirtySectors() {
  if (auto err = renderCalcUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
  CArray<CPointInt, 32>& dirty = sectorMap->getDirtySectors();
  for (int i = 0; i < dirty.getItemCount(); ++i) prepareSector(dirty[i]);
  return {};
}

CErrorCode CWindowRenderer::renderDirtySectors() {
  // The hand-out is fixed before any thread draws: last dirty first, sectors with nothing to
  // draw left out. Threads then take sectors by one atomic increment each.
  CArray<CPointInt, 32>& dirty = sectorMap->getDirtySectors();
  CArray<CPointInt, 32>& handOut = sectorMap->getRenderedSectors();
  handOut.clear();
  for (int i = dirty.getItemCount() - 1; i >= 0; --i) {
    const CSector* sector = isInGrid(*sectorMap, dirty[i]) ? sectorMap->getSector(dirty[i]) : nullptr;
    if (sector && sector->drawList.getItemCount() > 0) handOut.add(dirty[i]);
  }
  dirty.clear();
  sectorsToDraw = handOut.getItemCount();
  sectorsTaken.store(0, std::memory_order_relaxed);

  // A thread is worth waking only for a sector of its own: the calling thread draws one too.
  const int helpers = sectorsToDraw > SectorsDrawnAlone ? workers.start(sectorsToDraw - 1) : 0;
  CErrorCode drawError;
  for (bool more = sectorsToDraw > 0; more && !drawError;) drawError = renderNextSector(more);
  // Every worker is waited for, even after an error, so that no drawing outlives the frame.
  if (helpers > 0) {
    CErrorCode workerError = workers.waitAll();
    if (!drawError) drawError = std::move(workerError);
    else if (workerError) workerError->echoLines();
  }

  // Sectors no thread took (every thread stopped at an error) stay dirty, in their old order.
  const int taken = std::min(sectorsTaken.load(std::memory_order_relaxed), sectorsToDraw);
  for (int i = sectorsToDraw - 1; i >= taken; --i) dirty.add(handOut[i]);
  while (handOut.getItemCount() > taken) handOut.erase(handOut.getItemCount() - 1);
  sectorsToDraw = 0;
  sectorsTaken.store(0, std::memory_order_relaxed);
  if (drawError) return QEN_ERR(std::move(drawError), getFullName(), "");
  return {};
}

void CWindowRenderer::showRenderedSectors() {
  const CArray<CPointInt, 32>& rendered = sectorMap->getRenderedSectors();
  for (int i = 0; i < rendered.getItemCount(); ++i) invalidateSector(rendered[i]);
  if (isEmbedded) showBackgroundColor();
}

void CWindowRenderer::showBackgroundColor() {
  CViewColors* colors = rootView ? rootView->getViewColors() : nullptr;
  const CColor* color = colors ? colors->getColor(0) : nullptr;
  if (!color || !platformWindow) return;
  // The panel's fill is its colour at full level, as its frame images fill it.
  unsigned char r = 0, g = 0, b = 0;
  color->getRGB(r, g, b, 255);
  platformWindow->setBackgroundColor(std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b);
}

CErrorCode CWindowRenderer::renderCalcUpdates() {
  if (auto err = rootView->updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  CViewArea* rootArea = rootView->getViewArea();
  CExpressionSystem* system = rootArea ? rootArea->getExpressionSystem() : nullptr;
  if (!system) return {};
  CExpressionSystem::CTakenList taken(*system, system->getRedrawList());
  for (int i = 0; i < taken.getItemCount(); ++i) {
    if (taken.isSystemGone()) break;
    auto* area = static_cast<CViewArea*>(taken[i]);
    auto* view = area ? dynamic_cast<CViewBasePlacement*>(area->getUpdateHandler()) : nullptr;
    if (view) view->takeRedrawRequest(*sectorMap);
  }
  return {};
}

void CWindowRenderer::prepareSector(const CPointInt& index) {
  if (!isInGrid(*sectorMap, index)) return;
  CSector* sector = sectorMap->getSector(index);
  if (!sector) return;
  auto eachView = [&](auto visit) {
    for (auto entry = sector->viewsByZ.begin(); entry != sector->viewsByZ.end(); ++entry) {
      const CSector::CViewList& views = entry.value();
      for (int i = 0; i < views.getItemCount(); ++i)
        if (auto* view = dynamic_cast<CView*>(views[i])) visit(view);
    }
  };
  eachView([&](CView* view) { view->getIsPrepareDraw(frameCounter); });
  sector->drawList.clear();
  eachView([&](CView* view) {
    const CViewArea* area = view->getViewArea();
    if (area && area->getIsCumulativelyVisible() && view->getIsPrepareDraw(frameCounter)) sector->drawList.add(view);
  });
}

CErrorCode CWindowRenderer::renderNextSector(bool& more) {
  // Checked first so that calls after the last sector do not keep counting up.
  if (sectorsTaken.load(std::memory_order_relaxed) >= sectorsToDraw) {
    more = false;
    return {};
  }
  const int taken = sectorsTaken.fetch_add(1, std::memory_order_relaxed);
  if (taken >= sectorsToDraw) {
    more = false;
    return {};
  }
  more = taken + 1 < sectorsToDraw;
  const CPointInt index = sectorMap->getRenderedSectors()[taken];
  if (auto err = renderSector(index, sectorMap->getSector(index))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::renderSector(const CPointInt& index, CSector* sector) {
  sector->targetBitmap = &sector->screenBitmap;
  sector->sectorIndex = index;
  sector->sectorRect = CRectangleInt(index.x * CSector::Size, index.y * CSector::Size, CSector::Size, CSector::Size);

  const bool useSnapshot = isSnapshotUsable(*sector);
  bool collecting = !useSnapshot;
  int skipped = 0;
  if (useSnapshot) {
    sector->drawArea = dirtyAreaInSector(sector->dirtyRect, index);
    sector->screenBitmap.copyFromArea(sector->snapshotBitmap, sector->drawArea);
    skipped = sector->staticViews.getItemCount();
  } else {
    sector->staticViews.clear();
    sector->drawArea = CRectangleInt(0, 0, CSector::Size, CSector::Size);
  }

  for (int i = skipped; i < sector->drawList.getItemCount(); ++i) {
    auto* view = static_cast<CView*>(sector->drawList[i]);
    if (collecting) {
      if (view->getIsDynamic()) {
        sector->snapshotBitmap.copyFrom(sector->screenBitmap);
        collecting = false;
      } else {
        sector->staticViews.add(view);
      }
    }
    view->drawAll(*sector);
  }
  if (collecting) sector->snapshotBitmap.copyFrom(sector->screenBitmap);
  sector->dirtyRect = CRectangle();
  return {};
}

void CWindowRenderer::invalidateSector(const CPointInt& index) {
  if (platformWindow)
    platformWindow->invalidate(index.x * CSector::Size, index.y * CSector::Size, CSector::Size, CSector::Size);
}

CErrorCode CWindowRenderer::onPaint(CEventParams& params) {
  if (frameCounter == 1) {
    char line[256];
    std::snprintf(line, sizeof line, "First paint on: %f s", CSystem::getClockDiffSec(CSystem::AppInitClock));
    logLine(CString(line));
  }
  if (!sectorMap || sectorMap->getIsResizing()) return {};
  CViewSurface* surface = platformWindow ? platformWindow->getSurface() : nullptr;
  if (!surface) return {};
  const CSectorMap::CRange range = sectorMap->convertAreaToSectorRange(
      CRectangle(getDoubleParam(params, "x", 0), getDoubleParam(params, "y", 0), getDoubleParam(params, "width", 0),
                 getDoubleParam(params, "height", 0)));
  paintList.clear();
  for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
      const CPointInt index(column, row);
      if (isInGrid(*sectorMap, index) && sectorMap->getSector(index)) paintList.add(index);
    }
  }
  // The copies go to disjoint parts of the surface, so the drawing threads can share them.
  paintSurface = surface;
  sectorsToDraw = paintList.getItemCount();
  sectorsTaken.store(0, std::memory_order_relaxed);
  const int helpers = workers.start(sectorsToDraw / SectorsPaintedPerThread - 1);
  for (bool more = sectorsToDraw > 0; more;) paintNextSector(more);
  if (helpers > 0) {
    if (CErrorCode err = workers.waitAll()) err->echoLines();
  }
  sectorsToDraw = 0;
  sectorsTaken.store(0, std::memory_order_relaxed);
  paintSurface = nullptr;
  return {};
}

void CWindowRenderer::paintNextSector(bool& more) {
  const int taken = sectorsTaken.fetch_add(1, std::memory_order_relaxed);
  more = taken + 1 < sectorsToDraw;
  if (taken >= sectorsToDraw) return;
  const CPointInt index = paintList[taken];
  sectorMap->getSector(index)->screenBitmap.blitCocoa(*paintSurface, index.x * CSector::Size, index.y * CSector::Size);
}

CErrorCode CWindowRenderer::runWorkerJob() {
  for (bool more = true; more;) {
    if (paintSurface) {
      paintNextSector(more);
    } else if (auto err = renderNextSector(more)) {
      return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

}  // namespace qen
