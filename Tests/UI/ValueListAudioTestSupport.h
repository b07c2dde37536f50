#pragma once
// The audio value list's tests: the interface-parameter fixture with the list's creators, the
// run-time template of its interface parameters, text and float parameters made on demand, and
// the client's counts set through the audio side's messages.
#include <string>
#include <vector>

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "ParamBindingTestSupport.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CValueListAudio.h"

namespace qen::test {

class ValueListAudioFixture : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("ui:value-list", &CValueListAudio::create, &CValueListAudio::registerHandlers);
    addCreator("ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
    addCreator("audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::registerHandlers);
  }

  /// Loads the list "ui.<name>" (its "ui-param-tag" set) with the attributes and children, the
  /// first time after the template "ui:ui-param"; returns the load's error. Each load is a
  /// document of its own that stays registered, since templates are read from their document.
  CErrorCode load(const char* name, Attributes attributes, std::vector<markup::Node> children = {}) {
    std::vector<markup::Node> nodes;
    if (documents.empty()) nodes.push_back(runtimeTemplate("ui:ui-param", node("ui:ui-param", "ui-param")));
    nodes.push_back(node("ui:value-list", name, with({{"ui-param-tag", "ui:ui-param"}}, attributes), std::move(children)));
    const std::string resource = "test/ValueLists" + std::to_string(documents.size()) + ".xml";
    documents.push_back(std::make_unique<CScopedResource>(resource.c_str(),
                                                          markup::Writer().compile(node("", "", {}, std::move(nodes)))));
    return ui->loadXMLData(CString(resource.c_str()), false);
  }
  /// The list "ui.<name>", built without error.
  CValueListAudio* build(const char* name, Attributes attributes, std::vector<markup::Node> children = {}) {
    CErrorCode err = load(name, std::move(attributes), std::move(children));
    EXPECT_FALSE(err) << lines(err);
    return dynamic_cast<CValueListAudio*>(ui->findObject(CString(".") + CString(name)));
  }
  /// The message lines of a building error.
  std::string loadError(const char* name, Attributes attributes) {
    CErrorCode err = load(name, std::move(attributes));
    EXPECT_TRUE(err);
    return lines(err);
  }

  /// A text parameter whose group 0 holds the texts.
  CAudioParam* defineTexts(const char* name, const Texts& texts) {
    CAudioParamInfo& info = named(textInfo(name, texts), name);
    info.converterNames.clear();
    info.converterNames.add(CString("shared::cvt-text"));
    info.converters.clear();
    CErrorCode err = info.parseConverterNames();
    EXPECT_FALSE(err) << lines(err);
    return define(name, info);
  }
  /// A float parameter from lo to hi whose group 0 holds the values (comma-separated), each
  /// written by converter.
  CAudioParam* defineFloats(const char* name, const char* values, const char* lo = "-1", const char* hi = "100",
                            const char* converter = "shared::cvt") {
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    info.storageInfo.esize = 1;
    info.storageInfo.dtype = CAudioParamStorageInfo::Float;
    info.converterNames.add(CString(converter));
    CErrorCode err = info.parseConverterNames();
    EXPECT_FALSE(err) << lines(err);
    err = info.parseMinMaxValues(lo, hi);
    EXPECT_FALSE(err) << lines(err);
    err = info.defaultStorage.parseValues(values, info);
    EXPECT_FALSE(err) << lines(err);
    info.name = CString(name);
    return define(name, named(info, name));
  }
  /// An enumeration converter "shared::<name>" with the state names.
  void enumConverter(const char* name, const char* stateNames) {
    CEventParams attrs;
    attrs[CString("state-names")] = stateNames;
    CObject* made = nullptr;
    CErrorCode err = CObject::SharedObject->createChild(made, "audio:cvt-enum", name, false, &attrs);
    ASSERT_FALSE(err) << lines(err);
  }

  /// Sets the client's input, output and side-chain counts as the audio side sends them.
  void ioCounts(int inputs, int outputs, int sidechains) {
    sendToClient(-1, ByteBuilder().str("update-io-channel-counts").i32(inputs).i32(outputs).i32(sidechains).bytes);
  }
  /// Sets one of the client's other counts ("update-group-count", "update-internal-channel-count").
  void count(const char* message, int value) { sendToClient(-1, ByteBuilder().str(message).i32(value).bytes); }

  /// The list's titles.
  static std::vector<std::string> titles(const CValueList* list) {
    std::vector<std::string> result;
    const CStructArray<CString, 32>& values = list->getValues(false);
    for (int i = 0; i < values.getItemCount(); ++i) result.push_back(narrow(values[i]));
    return result;
  }
  /// A group selector "ui.<name>" with the attributes.
  CParamGroupSelector* selector(const char* name, const Attrs& more = {}) {
    CEventParams attrs = paramsOf(more);
    attrs[CString("interface-client")] = "^interface-client";
    CParamGroupSelector* made = nullptr;
    CErrorCode err = ui->createChild(made, "ui:param-group-selector", name, false, &attrs);
    EXPECT_FALSE(err) << lines(err);
    return made;
  }
  static void setGroup(CParamGroupSelector* s, const char* index) {
    CErrorCode err = s->setAttribute("group-index", index, true);
    EXPECT_FALSE(err) << lines(err);
  }
  /// Writes a text into element of the parameter behind a bridge, as an edit of the interface.
  void writeText(const char* bridgeName, int element, const char* text) {
    CUIParam* writer = param(host("writer"), "w", {{"bridge", bridgeName}});
    writer->startChange();
    writer->setStringValue(element, CString(text));
    writer->finishChange();
  }
  /// Writes a value into element of a group of the parameter behind a bridge.
  void writeValue(const char* bridgeName, int element, double value, int group = -1) {
    CUIParam* writer = param(host("writer"), "w", {{"bridge", bridgeName}});
    writer->startChange();
    writer->setRealValue(element, value, group);
    writer->finishChange();
  }

  std::vector<std::unique_ptr<CScopedResource>> documents;
};

}  // namespace qen::test
