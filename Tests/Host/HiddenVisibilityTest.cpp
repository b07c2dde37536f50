// Every static library is compiled with hidden visibility, so a module linking them exports
// none of their symbols (the version script of a bundle then also hides the C++ library's
// template instances, which stay visible by that library's own choice).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ToolOutput.h"

namespace {

// The defined, non-local symbols of default visibility in an archive, as readelf lists them.
std::vector<std::string> visibleSymbols(const std::string& archive, bool& readable) {
  std::vector<std::string> names;
  for (const std::string& line : qen::test::commandLines(std::string(KADRIN_READELF) + " -sW '" + archive + "'", readable)) {
    std::istringstream fields(line);
    std::string number, value, size, type, binding, visibility, section, name;
    if (!(fields >> number >> value >> size >> type >> binding >> visibility >> section >> name)) continue;
    if (number.back() != ':' || binding == "LOCAL" || visibility != "DEFAULT" || section == "UND") continue;
    names.push_back(name);
  }
  return names;
}

}  // namespace

TEST(HiddenVisibility, StaticLibrariesShowNoSymbolOfTheirOwn) {
  const std::vector<std::string> libraries = qen::test::splitList(KADRIN_STATIC_LIBRARIES, '|');
  ASSERT_GE(libraries.size(), 9u);
  for (const std::string& library : libraries) {
    SCOPED_TRACE(library);
    bool readable = false;
    const std::vector<std::string> names = visibleSymbols(library, readable);
    ASSERT_TRUE(readable);
    for (const std::string& name : names) {
      // Only the C++ library's template instances may stay visible: mangled names that name
      // neither our namespace nor the SDK's.
      const bool ours = name.compare(0, 2, "_Z") != 0 || name.find("3qen") != std::string::npos ||
                        name.find("9Steinberg") != std::string::npos;
      EXPECT_FALSE(ours) << name;
    }
  }
}
