#pragma once
// View areas without views: each node of a test tree owns a recording update handler and its
// area; the fixture destroys the nodes children first and keeps the interface scale at 1.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/CConsoleCapture.h"
#include "Core/CErrorCode.h"
#include "UI/CViewArea.h"
#include "UI/CViewAreaUpdateHandler.h"
#include "Core/Application.h"

namespace qen::test {

inline std::string utf8(const CString& s) {
  CByteBuffer bytes;
  s.convertToUTF8(bytes);
  return reinterpret_cast<const char*>(bytes.getData());
}

inline std::vector<std::string> logLines(const CConsoleCapture& log) {
  std::vector<std::string> lines;
  for (int i = 0; i < log.getLineCount(); ++i) lines.push_back(utf8(log.getLine(i)));
  return lines;
}

inline std::vector<std::string> errorLines(const CErrorCode& err) {
  std::vector<std::string> lines;
  if (err)
    for (int i = 0; i < err->lines.getItemCount(); ++i) lines.push_back(utf8(err->lines[i]));
  return lines;
}

/// Records every rectangle update and compact-size request; can fail or run a test action.
class CRecordingHandler : public CViewAreaUpdateHandler {
 public:
  struct CUpdate {
    CRectangle total, clip;
  };

  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override {
    if (auto err = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip)) return err;
    updates.push_back({total, clip});
    if (released) ++callsAfterRelease;
    if (onUpdate) onUpdate();
    if (failUpdates > 0) {
      --failUpdates;
      return QEN_ERR({}, getFullName(), "@qenstr_Test_handleViewAreaUpdate The view refused its rectangles.");
    }
    return {};
  }

  CErrorCode updateCompactSize() override {
    ++compactRequests;
    if (released) ++callsAfterRelease;
    if (onCompact) onCompact();
    if (failCompacts > 0) {
      --failCompacts;
      return QEN_ERR({}, getFullName(), "@qenstr_Test_updateCompactSize The view has no compact size.");
    }
    return {};
  }

  std::vector<CUpdate> updates;
  int compactRequests = 0;
  int failUpdates = 0;
  int failCompacts = 0;
  bool released = false;  // set when the test destroyed the area
  int callsAfterRelease = 0;
  std::function<void()> onUpdate;
  std::function<void()> onCompact;
};

/// A tree of areas; node 0 is the root.
class ViewAreaTree : public ::testing::Test {
 protected:
  struct CNode {
    CRecordingHandler handler;
    CViewArea* area = nullptr;
  };

  void SetUp() override { LocalSettings = 1.0; }
  void TearDown() override {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) release(**it);
    LocalSettings = 1.0;
  }

  /// A root area of width × height.
  CNode& root(double width, double height) {
    CNode& node = add(nullptr, false);
    node.area->setSizeXManual(width);
    node.area->setSizeYManual(height);
    return node;
  }
  /// A child area with a placement and a manual size (no size setter for a negative value).
  CNode& child(CNode& parent, CViewArea::EPlacement placement, double width = -1, double height = -1,
               bool scrollable = false) {
    CNode& node = add(parent.area, scrollable);
    node.area->setPlacement(placement);
    if (width >= 0) node.area->setSizeXManual(width);
    if (height >= 0) node.area->setSizeYManual(height);
    return node;
  }
  /// An overlay child placed at (x, y) of its parent by its outer borders.
  CNode& overlayAt(CNode& parent, double x, double y, double width, double height) {
    CNode& node = child(parent, CViewArea::PlacementOverlay, width, height);
    node.area->setOuterBorderLeft(x);
    node.area->setOuterBorderTop(y);
    return node;
  }
  /// A scrollable 200 × 100 overlay at x 100 of a 1000 × 1000 root, with scroll bars of 10,
  /// virtual ratio X 0.5 and offset X 0.25: its viewport is 190 × 90, its content 380 wide.
  CNode& scrolledBox() {
    CNode& box = child(root(1000, 1000), CViewArea::PlacementOverlay, 200, 100, true);
    box.area->setOuterBorderLeft(100);
    box.area->setScrollerSizeX(10);
    box.area->setScrollerSizeY(10);
    box.area->setVirtualRatioX(0.5);
    box.area->setVirtualOffsetX(0.25);
    return box;
  }
  /// Destroys the node's area now (its handler stays and records calls made after).
  void release(CNode& node) {
    delete node.area;
    node.area = nullptr;
    node.handler.released = true;
  }
  /// Runs the delayed operations and expects success.
  void layout() {
    CErrorCode err = nodes.front()->area->updateDelayedOperations();
    ASSERT_FALSE(err) << (err ? utf8(err->getLines()) : "");
  }
  CExpressionSystem& system() { return *nodes.front()->area->getExpressionSystem(); }
  static CRectangle last(const CNode& node, bool clip = false) {
    if (node.handler.updates.empty()) return CRectangle(-1, -1, -1, -1);
    return clip ? node.handler.updates.back().clip : node.handler.updates.back().total;
  }

  std::vector<std::unique_ptr<CNode>> nodes;

 private:
  CNode& add(CViewArea* parent, bool scrollable) {
    nodes.push_back(std::make_unique<CNode>());
    CNode& node = *nodes.back();
    node.area = new CViewArea(&node.handler, parent, scrollable);
    return node;
  }
};

/// The rectangle within 1e-4 (single-precision layout values) of (x, y, w, h).
inline ::testing::AssertionResult rectIs(const CRectangle& r, double x, double y, double w, double h) {
  auto near = [](double a, double b) { return a - b <= 1e-4 && b - a <= 1e-4; };
  if (near(r.x, x) && near(r.y, y) && near(r.width, w) && near(r.height, h)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height
                                       << ") instead of (" << x << ", " << y << ", " << w << ", " << h << ")";
}

}  // namespace qen::test
