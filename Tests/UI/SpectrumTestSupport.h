#pragma once
// A spectrum view in a real headless window: the visualisation exchange "ui.viz-exchange"
// (without an audio client), the colour swatch "ui.swatch", the group selector "ui.groups", the
// frequency range "ui.freq" (20 .. 20000 Hz, logarithmic) and the level range "ui.levels"
// (-100 .. 0 dB), and the view "ui.main.spec" of the tests' own tag with its three value lists.
// Records reach the view through the exchange's "viz-data" body, as the audio side sends them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/COutputStream.h"
#include "Core/StreamTestSupport.h"
#include "Core/CMemoryReader.h"
#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CSpectrum.h"
#include "WindowTestSupport.h"

namespace qen::test {

/// What a test's spectrum record holds: count values of magnitude each.
struct CSpecRecord {
  int channel = 0;
  int group = 0;
  int slot = -1;
  int count = 0;
  double magnitude = 0;
  double sampleRate = 48000;
  int fftSize = 2048;
};

/// A spectrum record of channel, group and export slot with count values of magnitude each.
inline CSpecRecord spectrumRecord(int channel, int group, int slot, int count, double magnitude) {
  return CSpecRecord{channel, group, slot, count, magnitude};
}

/// The record itself, item index 7, mode 0, duration 0.5 s.
inline std::unique_ptr<CAudioVizDataSpectrum> makeRecord(const CSpecRecord& r) {
  auto record = std::make_unique<CAudioVizDataSpectrum>();
  record->channel = r.channel;
  record->group = r.group;
  record->slot = r.slot;
  record->itemIndex = 7;
  record->setValueCount(r.count);
  for (int i = 0; i < r.count; ++i) record->values[i] = r.magnitude;
  record->sampleRate = r.sampleRate;
  record->fftSize = r.fftSize;
  record->duration = 0.5;
  return record;
}

/// A reader over the bytes (which must outlive it).
inline CMemoryReader bodyReader(const Bytes& bytes) { return CMemoryReader(bytes.data(), int(bytes.size())); }

/// Little-endian pieces of a message body.
inline void putInt(Bytes& out, std::int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}
inline void putDouble(Bytes& out, double v) {
  unsigned char b[8];
  std::memcpy(b, &v, 8);
  for (unsigned char byte : b) out.push_back(byte);
}

/// A "viz-data" body at time 0 with the records, framed as the wire carries them, under one
/// visualisation name.
inline Bytes vizBody(const std::string& vizName, const std::vector<CSpecRecord>& records) {
  Bytes body;
  putDouble(body, 0.0);
  putInt(body, std::int32_t(records.size()));
  putInt(body, std::int32_t(vizName.size()));
  body.insert(body.end(), vizName.begin(), vizName.end());
  for (const CSpecRecord& r : records) {
    CRecordingOutput payload;
    CErrorCode err = makeRecord(r)->store(payload);
    EXPECT_FALSE(err) << lines(err);
    putInt(body, CAudioVizData::TypeSpectrum);
    putInt(body, std::int32_t(payload.bytes.size()));
    body.insert(body.end(), payload.bytes.begin(), payload.bytes.end());
  }
  putInt(body, 0);
  return body;
}

/// The run-time template of the update timer the views name.
inline markup::Node timerTemplate() {
  return markup::Node{"template", "ui:interval-timer", {}, {}, true, "ui:interval-timer"};
}

/// The window fixture with the spectrum's neighbours; build() makes the view.
class SpectrumFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    addCreator("test:spectrum", &CSpectrum::create, &CSpectrum::registerHandlers);
    addCreator("test:min-max", &CMinMax::create, &CMinMax::registerHandlers);
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers);
  }

  /// The view's attributes as every test starts: a live view of "spec-viz", the own data,
  /// the neighbours above and swatch entry 1.
  static Attributes liveAttributes() {
    return {{"viz-name", "spec-viz"},   {"export-slot", "-1"},     {"color-swatch", "ui.swatch"},
            {"group-selector", "ui.groups"}, {"min-max", "ui.levels"}, {"min-max-freq", "ui.freq"},
            {"color-index", "1"},       {"interval-timer-tag", "ui:interval-timer"}};
  }
  /// The neighbours before the window.
  std::vector<markup::Node> neighbours(bool withExchange = true, bool withSwatch = true) const {
    std::vector<markup::Node> nodes;
    if (withExchange) nodes.push_back(node("ui:viz-exchange", "viz-exchange", {{"interface-client", "^nobody"}}));
    if (withSwatch)
      nodes.push_back(node("ui:color-swatch", "swatch", {},
                           {node("core:object", "c1", {{"is-color", "true"}, {"index", "1"}, {"color", "Panel_Hover"}}),
                            node("core:object", "c2", {{"is-color", "true"}, {"index", "2"}, {"color", "Dial"}})}));
    nodes.push_back(node("ui:param-group-selector", "groups", {{"group-index", "0"}}));
    nodes.push_back(node("test:min-max", "freq", freqAttributes));
    nodes.push_back(node("test:min-max", "levels"));
    nodes.push_back(timerTemplate());
    return nodes;
  }
  /// The view's value lists, empty.
  static std::vector<markup::Node> valueLists() {
    return {node("ui:value-list-manual", "audio-channel-list"), node("ui:value-list-manual", "audio-channel-names"),
            node("ui:value-list-manual", "audio-group-name")};
  }
  /// Loads the neighbours and the window "ui.main" (windowWidth x 200, background "Panel")
  /// holding the view at (10, 10), viewWidth x 128; returns the error.
  CErrorCode load(Attributes attributes, std::vector<markup::Node> children, Attributes rendererMore = {},
                  std::vector<markup::Node> before = {}) {
    std::vector<markup::Node> nodes = before;
    nodes.push_back(windowNode("main", 0, 0, windowWidth, 200, with({{"color", "Panel"}}, windowMore),
                               {node(viewTag, "spec", overlayAt(10, 10, viewWidth, 128, attributes), std::move(children))},
                               std::move(rendererMore)));
    return loadWindows(std::move(nodes));
  }
  /// Builds a live view with the attributes (added to liveAttributes) and the value lists;
  /// sets the ranges, the channel list C, D and lays the window out.
  void build(Attributes more = {}, Attributes rendererMore = {}) {
    Attributes attributes = with(liveAttributes(), more);
    CErrorCode err = load(attributes, valueLists(), std::move(rendererMore), neighbours());
    ASSERT_FALSE(err) << lines(err);
    setRange("ui.freq", 20, 20000);
    setRange("ui.levels", -100, 0);
    setList("audio-channel-list", {"C", "D"});
    loop.pump();
    frame();
    log.clear();
  }
  /// Sets the limits of a range.
  void setRange(const std::string& name, double lo, double hi) {
    CMinMax* range = get<CMinMax>(name);
    ASSERT_TRUE(range);
    CAttribute a;
    a = lo;
    ASSERT_FALSE(range->attrMin(a));
    a = hi;
    ASSERT_FALSE(range->attrMax(a));
  }
  /// Replaces the strings of one of the view's value lists.
  void setList(const std::string& list, const std::vector<std::string>& values) {
    CStructArray<CString, 32> strings;
    for (const std::string& v : values) strings.add(CString(v.c_str()));
    CErrorCode err = get<CValueList>("ui.main.spec." + list)->setValues(strings);
    ASSERT_FALSE(err) << lines(err);
  }
  /// Hands a "viz-data" body to the exchange.
  void feed(const std::string& vizName, const std::vector<CSpecRecord>& records) {
    const Bytes body = vizBody(vizName, records);
    CMemoryReader reader = bodyReader(body);
    CErrorCode err = exchange()->onVizData(reader);
    ASSERT_FALSE(err) << lines(err);
  }
  /// One rendered frame of the window.
  void frame() {
    CErrorCode err = window()->render();
    ASSERT_FALSE(err) << lines(err);
    loop.pump();
  }
  CWindowRenderer* window() const { return rendererOf("ui.main"); }
  CSpectrum* spec() const { return get<CSpectrum>("ui.main.spec"); }
  CVizExchange* exchange() const { return get<CVizExchange>("ui.viz-exchange"); }
  /// The window's and the view's widths, and the view's tag.
  int windowWidth = 300;
  int viewWidth = 256;
  std::string viewTag = "test:spectrum";
  /// More attributes of the window's root view.
  Attributes windowMore;
  /// The frequency range's attributes.
  Attributes freqAttributes = {{"is-log", "true"}};

  /// Whether channel i takes part in the sum.
  bool active(int i) const { return spec()->getMainBuilder().channelActive[i]; }
};

}  // namespace qen::test
