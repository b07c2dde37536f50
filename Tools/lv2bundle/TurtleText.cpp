/*
 * Renders a CBundleDescription as the three Turtle texts of an LV2 bundle, each opened with the
 * same prefix block. manifestText names the plug-in, its binary, its editor and each preset, and
 * points to plugin.ttl and presets.ttl. pluginText describes the plug-in and all its ports, and
 * presetsText gives each preset's port values. presetUri and the literal helpers are shared by the
 * texts, so a preset gets the same URI in the manifest and in presets.ttl.
 */
#include "lv2bundle/TurtleText.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "Formats/LV2/CAudioWrapperLV2.h"

namespace qen::lv2bundle {

namespace {

// Every text starts with these declarations, so a prefix used in any one text is declared in all
// three.
const char* const Prefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "\n";

// The LV2 unit of a converter's unit text; empty for none.
std::string unitOf(const std::string& label) {
  // Matching is exact and case-sensitive: "Hz" gives units:hz, but "hz" gives nothing, and the
  // port is then written with no unit.
  if (label == "s") return "units:s";
  if (label == "ms") return "units:ms";
  if (label == "Hz") return "units:hz";
  if (label == "kHz") return "units:khz";
  if (label == "dB") return "units:db";
  if (label == "%") return "units:pc";
  return {};
}

std::string uriRef(const std::string& uri) { return "<" + uri + ">"; }

// Writes the body of one audio port blank node; the caller writes the brackets around it. The
// designation ties the port to the left or right channel of its stereo group.
void audioPort(std::string& text, int index, bool input, const char* symbol, const char* name, const std::string& group,
               const char* channel) {
  text += std::string("        a lv2:") + (input ? "InputPort" : "OutputPort") + ", lv2:AudioPort ;\n";
  text += "        lv2:index " + std::to_string(index) + " ;\n";
  text += std::string("        lv2:symbol \"") + symbol + "\" ;\n";
  text += std::string("        lv2:name \"") + name + "\" ;\n";
  text += "        pg:group " + group + " ;\n";
  text += std::string("        lv2:designation pg:") + channel + "\n";
}

}  // namespace

// Nine significant digits are enough for a float to read back unchanged. For example, 48000 prints
// as "48000" and becomes "48000.0", 0.25 stays "0.25" and 1e-10 keeps its exponent.
std::string numberLiteral(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  // The 'n' in the search keeps texts such as "inf" and "nan" from gaining ".0".
  std::string text = buffer;
  // A decimal point makes it a Turtle decimal (or, with an exponent, a double), never an integer.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Double quotes and backslashes gain a leading backslash, and a newline becomes the two characters
// \n.
std::string stringLiteral(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\n') {
      quoted += "\\n";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

// Slugs are worked out again for presets 0 to index in order, so a preset's URI depends on the
// names before it. Letters and digits are lower-cased, and each run of other bytes becomes one
// hyphen, trimmed at the ends. For example, "Warm Pad" followed by "warm pad!" gives warm-pad and
// then warm-pad-2.
std::string presetUri(const CBundleDescription& description, int index) {
  std::set<std::string> taken;
  std::string slug;
  for (int i = 0; i <= index && i < int(description.presets.size()); ++i) {
    std::string base;
    for (unsigned char c : description.presets[i].name) {
      if (std::isalnum(c))
        base += char(std::tolower(c));
      else if (!base.empty() && base.back() != '-')
        base += '-';
    }
    while (!base.empty() && base.back() == '-') base.pop_back();
    // A name with no letters or digits, such as "!!!", falls back to "preset".
    if (base.empty()) base = "preset";
    slug = base;
    // The loop steps past suffixes already taken: after "A" and "A 2" (slugs a and a-2), a third
    // "A" gets a-3.
    for (int n = 2; taken.count(slug); ++n) slug = base + "-" + std::to_string(n);
    taken.insert(slug);
  }
  return description.uri + "#preset-" + slug;
}

std::string manifestText(const CBundleDescription& description, const std::string& binaryName) {
  std::string text = Prefixes;
  // The editor's URI comes from the LV2 wrapper's uiUriOf applied to the plug-in URI.
  const std::string ui = uriRef(utf8Of(CAudioWrapperLV2::uiUriOf(CString(description.uri.c_str()))));
  text += uriRef(description.uri) + "\n    a lv2:Plugin ;\n    lv2:binary <" + binaryName + "> ;\n    rdfs:seeAlso <" +
          PluginFile + "> ;\n    ui:ui " + ui + " .\n";
  // The editor lives in the plug-in's own module: it reaches the instance in the same process
  // (instance access) and runs on the host's idle calls inside the host's window.
  text += "\n" + ui + "\n    a ui:X11UI ;\n    ui:binary <" + binaryName + "> ;\n" +
          "    lv2:requiredFeature ui:parent, ui:idleInterface, <http://lv2plug.in/ns/ext/instance-access> ;\n" +
          "    lv2:optionalFeature ui:resize, ui:touch, ui:noUserResize ;\n" +
          "    lv2:extensionData ui:idleInterface .\n";
  // Each preset is listed with its label and a seeAlso to presets.ttl, which holds its port
  // values.
  for (int i = 0; i < int(description.presets.size()); ++i) {
    text += "\n" + uriRef(presetUri(description, i)) + "\n    a pset:Preset ;\n    lv2:appliesTo " +
            uriRef(description.uri) + " ;\n    rdfs:label " + stringLiteral(description.presets[i].name) +
            " ;\n    rdfs:seeAlso <" + PresetsFile + "> .\n";
  }
  return text;
}

// Audio ports take indices 0 to 3, control i takes controlPort(i), and the latency output takes
// latencyPort(count). These numbers must match the port layout the LV2 wrapper uses.
std::string pluginText(const CBundleDescription& description) {
  const std::string plugin = uriRef(description.uri);
  const std::string inGroup = uriRef(description.uri + "#in");
  const std::string outGroup = uriRef(description.uri + "#out");
  std::string text = Prefixes;
  // The stereo groups are declared first so that each audio port can name its group by URI.
  text += inGroup + "\n    a pg:StereoGroup, pg:InputGroup ;\n    lv2:symbol \"in\" ;\n    rdfs:label \"Audio In\" .\n\n";
  text += outGroup + "\n    a pg:StereoGroup, pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n    rdfs:label \"Audio Out\" .\n\n";
  text += plugin + "\n    a lv2:Plugin, doap:Project";
  if (!description.category.empty()) text += ", lv2:" + description.category;
  text += " ;\n    doap:name " + stringLiteral(description.name) + " ;\n";
  text += "    doap:maintainer [\n        foaf:name " + stringLiteral(description.vendor);
  if (!description.vendorUrl.empty()) text += " ;\n        foaf:homepage " + uriRef(description.vendorUrl);
  if (!description.vendorEmail.empty()) text += " ;\n        foaf:mbox <mailto:" + description.vendorEmail + ">";
  text += "\n    ] ;\n";
  text += "    lv2:optionalFeature lv2:hardRTCapable, urid:map, opts:options, log:log ;\n";
  text += "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength, param:sampleRate ;\n";
  text += "    lv2:extensionData state:interface ;\n";
  text += "    pg:mainInput " + inGroup + " ;\n    pg:mainOutput " + outGroup + " ;\n";
  // Ports are blank nodes joined by "] , [". Each port's text ends in a newline, and the next port
  // opens with the separator; the latency block closes the list.
  text += "    lv2:port [\n";
  audioPort(text, 0, true, "in_l", "Audio In L", inGroup, "left");
  text += "    ] , [\n";
  audioPort(text, 1, true, "in_r", "Audio In R", inGroup, "right");
  text += "    ] , [\n";
  audioPort(text, 2, false, "out_l", "Audio Out L", outGroup, "left");
  text += "    ] , [\n";
  audioPort(text, 3, false, "out_r", "Audio Out R", outGroup, "right");
  const int count = int(description.controls.size());
  for (int i = 0; i < count; ++i) {
    const auto& control = description.controls[i];
    text += "    ] , [\n        a lv2:InputPort, lv2:ControlPort ;\n";
    text += "        lv2:index " + std::to_string(CAudioWrapperLV2Ports::controlPort(i)) + " ;\n";
    text += "        lv2:symbol " + stringLiteral(utf8Of(control.symbol)) + " ;\n";
    text += "        lv2:name " + stringLiteral(utf8Of(control.name)) + " ;\n";
    text += "        lv2:default " + numberLiteral(control.defaultValue) + " ;\n";
    text += "        lv2:minimum " + numberLiteral(control.minimum) + " ;\n";
    text += "        lv2:maximum " + numberLiteral(control.maximum);
    // The bypass control is written as the lv2:enabled designation, toggled and integer, and gets
    // no unit, enumeration or scale points.
    if (control.isEnable) {
      text += " ;\n        lv2:designation lv2:enabled ;\n        lv2:portProperty lv2:toggled, lv2:integer";
    } else {
      std::string properties;
      if (control.isInteger) properties += "lv2:integer";
      // Properties are joined by commas; for example, an integer control with scale points gets
      // "lv2:integer, lv2:enumeration".
      if (!control.scalePoints.empty()) properties += std::string(properties.empty() ? "" : ", ") + "lv2:enumeration";
      if (control.isLogarithmic) properties += std::string(properties.empty() ? "" : ", ") + "pprops:logarithmic";
      if (!properties.empty()) text += " ;\n        lv2:portProperty " + properties;
      const std::string unit = unitOf(utf8Of(control.label));
      if (!unit.empty()) text += " ;\n        units:unit " + unit;
      for (size_t p = 0; p < control.scalePoints.size(); ++p) {
        text += std::string(p == 0 ? " ;\n        lv2:scalePoint [\n" : " , [\n");
        text += "            rdfs:label " + stringLiteral(utf8Of(control.scalePoints[p].label)) + " ;\n";
        text += "            rdf:value " + numberLiteral(control.scalePoints[p].value) + "\n        ]";
      }
    }
    text += "\n";
  }
  // The latency port always comes last, after every control, and reports frames.
  text += "    ] , [\n        a lv2:OutputPort, lv2:ControlPort ;\n";
  text += "        lv2:index " + std::to_string(CAudioWrapperLV2Ports::latencyPort(count)) + " ;\n";
  text += "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n";
  text += "        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n";
  text += "        units:unit units:frame\n    ] .\n";
  return text;
}

// A preset with no values ends right after its label.
std::string presetsText(const CBundleDescription& description) {
  std::string text = Prefixes;
  for (int i = 0; i < int(description.presets.size()); ++i) {
    const CPresetDescription& preset = description.presets[i];
    text += uriRef(presetUri(description, i)) + "\n    a pset:Preset ;\n    lv2:appliesTo " + uriRef(description.uri) +
            " ;\n    rdfs:label " + stringLiteral(preset.name);
    for (size_t v = 0; v < preset.values.size(); ++v) {
      text += std::string(v == 0 ? " ;\n    lv2:port [\n" : " , [\n");
      text += "        lv2:symbol " + stringLiteral(preset.values[v].first) + " ;\n";
      text += "        pset:value " + numberLiteral(preset.values[v].second) + "\n    ]";
    }
    text += " .\n\n";
  }
  return text;
}

}  // namespace qen::lv2bundle
