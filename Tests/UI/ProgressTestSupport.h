#pragma once
// The tests' own progress window (the product defines none), opened from the view "ui.main.op".
#include <string>

#include "PopupTestSupport.h"
#include "WindowTestSupport.h"

namespace qen::test {

/// The run-time template "ui:progress-bar": a caption, a current and an overall bar, each a
/// fill of fillTag inside a frame, and the buttons Pause and Cancel, whose release runs "pause"
/// and "cancel" on the window opened from the view "ui.main.op".
inline markup::Node progressTemplate(const char* fillTag = "ui:view") {
  const std::string window = "ui.main.op.progress-bar";
  auto bar = [&](const char* name, int y) {
    return node("ui:view", name, overlayAt(10, y, 200, 10), {node(fillTag, "fill", overlayAt(0, 0, 0, 10))});
  };
  auto button = [&](const char* name, int x, const char* event) {
    return node("ui:view", name, overlayAt(x, 50, 60, 20),
                {command("click", "mouse-release", {{"run-event", event}, {"run-event-target", window}})});
  };
  markup::Node body = windowNode("progress", 0, 0, 220, 80,
                                 {{"path-current-bar-fill", ".current.fill"},
                                  {"path-overall-bar-fill", ".overall.fill"},
                                  {"current-caption", ""},
                                  {"is-window-draggable", "true"}},
                                 {node("ui:view", "caption", overlayAt(10, 0, 200, 8)), bar("current", 10),
                                  bar("overall", 30), button("pause", 10, "pause"), button("cancel", 120, "cancel")});
  body.tag = "ui:progress-bar";
  return templateOf("ui:progress-bar", std::move(body));
}

}  // namespace qen::test
