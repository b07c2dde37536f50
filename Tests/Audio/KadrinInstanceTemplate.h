#pragma once
// The instance template that the wrapper tests and benchmarks give the plug-in while its shared
// mark-up has none of its own: the real audio objects of one instance under "plugin", with the
// plug-in's host-automation parameters.
#include <string>
#include <utility>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/CMarkupTestSupport.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"

namespace qen::test {

/// A host-automation parameter of an instance on element 0 of group 0 of param.
inline MarkupNode instanceExtParam(const std::string& name, const std::string& param) {
  return object("audio:ext-param", name,
                {{"param-collector", "plugin.param-collector"}, {"ext-name", name}, {"param-name", param}});
}

/// The run-time template "plugin": environment, collectors, controller table, master registry
/// and these host-automation parameters, then the objects of more.
inline MarkupNode instanceTemplate(std::vector<MarkupNode> extParams, std::vector<MarkupNode> more = {}) {
  std::vector<MarkupNode> children = {
      object("audio:audio-env", "audio-env"),
      object("audio:param-collector", "param-collector", {{"env", "plugin.audio-env"}}),
      object("audio:viz-collector", "viz-collector",
             {{"env", "plugin.audio-env"}, {"param-collector", "plugin.param-collector"}}),
      object("audio:cctable", "cctable"),
      object("audio:param-registry", "param-registry",
             {{"id", "50d3"},
              {"hierarchy", "plugin.modMain"},
              {"is-master", "true"},
              {"param-collector", "plugin.param-collector"},
              {"def-name-remap", "plugin=audio"}}),
      object("audio:ext-param-list", "ext-param-list", {}, std::move(extParams))};
  for (MarkupNode& node : more) children.push_back(std::move(node));
  return templ("plugin", "core:object", {}, std::move(children));
}

/// Adds the instance template with the plug-in's seven host parameters to the shared tree,
/// unless the shared tree has a "plugin" template already. document keeps the compiled
/// document, which must live as long as the shared tree.
inline CErrorCode addKadrinTemplate(Bytes& document) {
  if (CObject::SharedObject->isTemplateAvailable("plugin")) return {};
  std::vector<MarkupNode> extParams = {instanceExtParam("Bypass", "plugin.modMain.bypass-enable")};
  for (const auto& [name, param] : std::vector<std::pair<std::string, std::string>>{{"Period", "period"},
                                                                                    {"Duratn", "duration"},
                                                                                    {"Freq", "freq"},
                                                                                    {"Gain", "gain"},
                                                                                    {"Variatn", "variation"},
                                                                                    {"Signal", "signal"}})
    extParams.push_back(instanceExtParam(name, "plugin.modMain.modKadrinModule." + param));
  document = MarkupWriter().write(object("", "", {}, {instanceTemplate(std::move(extParams))}));
  const CString resource("test-kadrin-instance-template");
  CResourceReader::registerResource(resource, document.data(), int(document.size()));
  return CObject::SharedObject->loadXMLData(resource, true);
}

}  // namespace qen::test
