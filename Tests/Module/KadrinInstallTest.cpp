// The forms as `cmake --install` and the Debian package lay them out for Linux hosts: what the
// install puts under a prefix (and nothing more), each installed form loaded from a copy of the
// installed tree moved elsewhere, reading nothing from the build or the sources, and the package
// with its files, control fields, stripped modules, the glibc their loader must have, and lintian's
// verdict.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ScriptFolder.h"
#include "ToolOutput.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;

const std::string BuildDir = KADRIN_BUILD_DIR;
const std::string SourceDir = KADRIN_SOURCE_DIR;
const std::string Version = KADRIN_VERSION;
const std::string PluginUri = "https://www.quenvar.com/lv2/kadrin";
const std::string ModuleInBundle = "Kadrin.vst3/Contents/x86_64-linux/Kadrin.so";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool buildHasClap() { return fs::is_regular_file(BuildDir + "/Kadrin.clap"); }

// The regular files below root, by their paths relative to it.
std::set<std::string> filesBelow(const std::string& root) {
  std::set<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) files.insert(fs::relative(it->path(), root).string());
  return files;
}

// What an install under prefix holds: the build's bundles whole, the CLAP file where the build
// has one, and the two documents.
std::set<std::string> expectedFiles(const std::string& prefix) {
  std::set<std::string> files;
  for (const auto& [bundle, folder] : {std::pair{"Kadrin.vst3", "lib/vst3/"}, std::pair{"Kadrin.lv2", "lib/lv2/"}})
    for (const std::string& file : filesBelow(BuildDir + "/" + bundle))
      files.insert(prefix + folder + bundle + "/" + file);
  if (buildHasClap()) files.insert(prefix + "lib/clap/Kadrin.clap");
  files.insert(prefix + "share/doc/kadrin/LICENSE");
  files.insert(prefix + "share/doc/kadrin/README.md");
  return files;
}

CToolRun install(const std::string& environment, const std::string& prefix) {
  return runCommand(environment + " " + quoted(KADRIN_CMAKE_COMMAND) + " --install " + quoted(BuildDir) + " --prefix " +
                    quoted(prefix));
}

TEST(KadrinInstall, PutsTheFormsAndTheDocumentsUnderThePrefixAndNothingElse) {
  const ScriptFolder scratch("kadrin-install");
  ASSERT_FALSE(scratch.folder.empty());
  ASSERT_TRUE(fs::is_regular_file(BuildDir + "/" + ModuleInBundle));
  struct Case {
    std::string name, environment, prefix, root;
  };
  const Case cases[] = {
      {"DESTDIR and /usr", "DESTDIR=" + quoted(scratch.path("staged")), "/usr", scratch.path("staged") + "/usr/"},
      {"a prefix of its own", "", scratch.path("opt/kadrin"), scratch.path("opt/kadrin") + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CToolRun run = install(c.environment, c.prefix);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(filesBelow(c.root), expectedFiles(""));
    // No test, benchmark, tool or library of the build, nor an empty folder for a missing form.
    EXPECT_EQ(fs::exists(c.root + "lib/clap"), buildHasClap());
    for (const std::string& module :
         {"lib/vst3/" + ModuleInBundle, std::string("lib/lv2/Kadrin.lv2/Kadrin.so"), std::string("lib/clap/Kadrin.clap")}) {
      if (!fs::exists(c.root + module)) continue;
      struct stat status {};
      ASSERT_EQ(::stat((c.root + module).c_str(), &status), 0) << module;
      EXPECT_EQ(status.st_mode & 0777, 0644u) << module << ": shared objects are not executable";
    }
  }
}

// The quoted absolute paths of a trace of strace.
std::vector<std::string> tracedPaths(const std::string& trace) {
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> paths;
  static const std::regex quotedPath("\"(/[^\"]*)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), quotedPath), end; it != end; ++it) paths.push_back((*it)[1]);
  return paths;
}

bool isBelow(const std::string& path, const std::string& folder) { return path.rfind(folder + "/", 0) == 0; }

// What strace hands the traced command besides the environment it has. In a build with
// AddressSanitizer, its leak check is off there, since it cannot work in a traced process, and
// its runtime is loaded first, as it must be when a host of another's making loads the module.
std::string tracedEnvironment() {
#ifdef KADRIN_ADDRESS_SANITIZER_RUNTIME
  const char* const options = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = (options && *options ? std::string(options) + ":" : std::string()) + "detect_leaks=0";
  return "-E " + quoted("ASAN_OPTIONS=" + asanOptions) + " -E " + quoted("LD_PRELOAD=" KADRIN_ADDRESS_SANITIZER_RUNTIME) + " ";
#else
  return {};
#endif
}

// Runs command under strace and checks where it looked: nothing in the sources or the build but
// the command-line host itself, and in the installed tree at root only the plug-in folders (and
// the folders above them that lead there).
void expectLooksOnlyIntoThePluginFolders(const std::string& command, const std::string& root, const std::string& trace) {
  const CToolRun run =
      runCommand("strace -f -qq -s 4096 -e trace=%file " + tracedEnvironment() + "-o " + quoted(trace) + " " + command);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> paths = tracedPaths(trace);
  ASSERT_FALSE(paths.empty()) << "strace wrote no trace";
  const std::string pluginFolders[] = {root + "/usr/lib/vst3", root + "/usr/lib/lv2", root + "/usr/lib/clap"};
  for (const std::string& path : paths) {
    if ((isBelow(path, SourceDir) || isBelow(path, BuildDir)) && path != KADRIN_HOST_TOOL)
      ADD_FAILURE() << "reads in the sources or the build: " << path;
    if (path != root && !isBelow(path, root)) continue;
    bool inPluginFolder = false;
    for (const std::string& folder : pluginFolders)
      inPluginFolder = inPluginFolder || path == folder || isBelow(path, folder) || isBelow(folder, path);
    EXPECT_TRUE(inPluginFolder) << "looks outside the plug-in folders: " << path;
  }
}

// Installed into a staging folder, the tree is moved before it is used: the forms find their
// resources (inside the module) wherever they lie, and look for their settings beside them.
TEST(KadrinInstall, EachInstalledFormLoadsFromATreeMovedElsewhere) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "lv2apply, a host of another's making, cannot load a module built with the thread sanitizer: its "
                  "runtime must start with the program, and no library can bring it in later";
#endif
  const ScriptFolder scratch("kadrin-installed");
  ASSERT_FALSE(scratch.folder.empty());
  const std::string staged = scratch.path("staged"), root = scratch.path("moved"), home = scratch.path("home");
  const CToolRun run = install("DESTDIR=" + quoted(staged), "/usr");
  ASSERT_EQ(run.status, 0) << run.output;
  fs::rename(staged, root);
  fs::create_directories(home + "/.config");
  const std::string environment = "env HOME=" + quoted(home) + " XDG_CONFIG_HOME=" + quoted(home + "/.config") + " ";
  const std::string host = quoted(KADRIN_HOST_TOOL);

  const std::string vst3Render = scratch.path("vst3.wav");
  expectLooksOnlyIntoThePluginFolders(
      environment + host + " " + quoted(root + "/usr/lib/vst3/Kadrin.vst3") + " -d 1 -o " + quoted(vst3Render), root,
      scratch.path("vst3.trace"));
  ASSERT_TRUE(fs::is_regular_file(vst3Render));

  // lilv finds the LV2 bundle on LV2_PATH and runs the plug-in over the VST3 form's render.
  const std::string lv2Path = "LV2_PATH=" + quoted(root + "/usr/lib/lv2") + " ";
  const CToolRun info = runCommand(environment + lv2Path + "lv2info " + PluginUri);
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Binary:            file://" + root + "/usr/lib/lv2/Kadrin.lv2/Kadrin.so"), std::string::npos)
      << info.output;
  const std::string lv2Render = scratch.path("lv2.wav");
  expectLooksOnlyIntoThePluginFolders(environment + lv2Path + "lv2apply -i " + quoted(vst3Render) + " -o " +
                                          quoted(lv2Render) + " -c gain -6 " + PluginUri,
                                      root, scratch.path("lv2.trace"));
  EXPECT_EQ(fs::file_size(lv2Render), fs::file_size(vst3Render));

  // The CLAP file, where the build has one and the command-line host takes it.
  if (!buildHasClap() || runCommand(host + " --help").output.find(".clap") == std::string::npos) return;
  const std::string clapRender = scratch.path("clap.wav");
  expectLooksOnlyIntoThePluginFolders(
      environment + host + " " + quoted(root + "/usr/lib/clap/Kadrin.clap") + " -d 1 -o " + quoted(clapRender), root,
      scratch.path("clap.trace"));
  EXPECT_TRUE(fs::is_regular_file(clapRender));
}

/// A glibc release as its version names ("GLIBC_2.2.5") and the libc6 package's versions number it.
using CGlibcVersion = std::vector<int>;

/// The dotted numbers at the start of text (2.35 of "2.35-0ubuntu3"); empty when it starts with none.
CGlibcVersion versionAtStartOf(const std::string& text) {
  CGlibcVersion version;
  std::size_t at = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    std::size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    version.push_back(std::stoi(text.substr(at, end - at)));
    at = end < text.size() && text[end] == '.' ? end + 1 : text.size();
  }
  return version;
}

/// The version as dotted text (2.2.5).
std::string shown(const CGlibcVersion& version) {
  std::string text;
  for (const int part : version) text += (text.empty() ? "" : ".") + std::to_string(part);
  return text;
}

/// The glibc release that first has what a version name of glibc ("GLIBC_...") stands for: the
/// numbered names by their number, the marks of a loader's abilities by the release that brought
/// them; empty for a name no release can promise (GLIBC_PRIVATE, or one this test does not know).
CGlibcVersion glibcReleaseOf(const std::string& name) {
  if (name == "GLIBC_ABI_DT_RELR") return {2, 36};  // packed relative relocations
  const std::string number = name.substr(std::string("GLIBC_").size());
  const CGlibcVersion version = versionAtStartOf(number);
  return shown(version) == number ? version : CGlibcVersion{};
}

// The glibc version names a module file needs: of its symbols (objdump -T) and of its version
// needs (readelf -V), where a need without a symbol shows (such as the loader's abilities).
std::set<std::string> glibcNamesNeededBy(const std::string& module) {
  std::set<std::string> names;
  static const std::regex glibcName("\\b(GLIBC_[A-Za-z0-9_.]+)");
  for (const std::string& tool : {std::string(KADRIN_OBJDUMP) + " -T ", std::string(KADRIN_READELF) + " -V -W "}) {
    bool listed = false;
    for (const std::string& line : commandLines(tool + quoted(module), listed))
      for (std::sregex_iterator it(line.begin(), line.end(), glibcName), end; it != end; ++it) names.insert((*it)[1]);
    EXPECT_TRUE(listed) << tool;
  }
  return names;
}

// The package made as the package target makes it (CPack over the build), into a folder of the
// test's own.
TEST(KadrinPackage, HoldsTheFormsUnderUsrWithItsFieldsStrippedAndPassesLintian) {
#ifdef KADRIN_SANITIZED
  GTEST_SKIP() << "a sanitized build makes no package to ship: its modules need the sanitizers' runtime and keep the "
                  "source paths their reports name";
#endif
  const ScriptFolder scratch("kadrin-package");
  ASSERT_FALSE(scratch.folder.empty());
  const CToolRun made = runCommand(quoted(KADRIN_CPACK_COMMAND) + " --config " + quoted(BuildDir + "/CPackConfig.cmake") +
                                   " -B " + quoted(scratch.folder));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string package = scratch.path("kadrin_" + Version + "_amd64.deb");
  ASSERT_TRUE(fs::is_regular_file(package)) << made.output;

  bool listed = false;
  std::set<std::string> files;
  for (const std::string& line : commandLines("dpkg-deb --fsys-tarfile " + quoted(package) + " | tar -t", listed))
    if (line.back() != '/') files.insert(line);
  ASSERT_TRUE(listed);
  std::set<std::string> expected = expectedFiles("./usr/");
  expected.insert("./usr/share/doc/kadrin/copyright");
  expected.insert("./usr/share/doc/kadrin/changelog.gz");
  EXPECT_EQ(files, expected);

  struct Field {
    const char* name;
    std::string value;  // the whole value, or a part of it where partly is set
    bool partly = false;
  };
  const Field fields[] = {
      {"Package", "kadrin"},
      {"Version", Version},
      {"Architecture", "amd64"},
      {"Maintainer", "Quenvar <support@quenvar.com>"},
      {"Section", "sound"},
      {"Homepage", "https://www.quenvar.com/products/kadrin/"},
      {"Description", "lays a test signal over it", true},
      {"Depends", "libc6 (>= ", true},
      {"Depends", "libx11-6", true},
      {"Depends", "libstdc++6", true},
      {"Depends", "zlib1g", true},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    const CToolRun value = runCommand("dpkg-deb -f " + quoted(package) + " " + field.name);
    ASSERT_EQ(value.status, 0) << value.output;
    if (field.partly)
      EXPECT_NE(value.output.find(field.value), std::string::npos) << value.output;
    else
      EXPECT_EQ(value.output, field.value + "\n");
  }

  // The modules without symbols or debug information, and without the build's paths in them.
  const std::string unpacked = scratch.path("unpacked");
  ASSERT_EQ(runCommand("dpkg-deb -x " + quoted(package) + " " + quoted(unpacked)).status, 0);
  std::vector<std::string> modules = {"/usr/lib/vst3/" + ModuleInBundle, "/usr/lib/lv2/Kadrin.lv2/Kadrin.so"};
  if (buildHasClap()) modules.push_back("/usr/lib/clap/Kadrin.clap");
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    const CToolRun sections = runCommand(std::string(KADRIN_READELF) + " -S -W " + quoted(unpacked + module));
    ASSERT_EQ(sections.status, 0) << sections.output;
    EXPECT_EQ(sections.output.find(".symtab"), std::string::npos);
    EXPECT_EQ(sections.output.find(".debug"), std::string::npos);
    EXPECT_EQ(sections.output.find(".comment"), std::string::npos);
    EXPECT_NE(runCommand("grep -q -F -a " + quoted(SourceDir) + " " + quoted(unpacked + module)).status, 0);
  }

  // dpkg-shlibdeps dates the libc6 dependency by the symbols a module uses, not by what it asks
  // of the loader: the package must not let a system install what its loader refuses. The
  // module also loads on glibc 2.35 (Ubuntu 22.04).
  const CToolRun depends = runCommand("dpkg-deb -f " + quoted(package) + " Depends");
  std::smatch libc6;
  ASSERT_TRUE(std::regex_search(depends.output, libc6, std::regex("(^|, )libc6 \\(>= ([^)]+)\\)"))) << depends.output;
  const CGlibcVersion dependedOn = versionAtStartOf(libc6[2]);
  ASSERT_FALSE(dependedOn.empty()) << depends.output;
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    const std::set<std::string> names = glibcNamesNeededBy(unpacked + module);
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names) {
      const CGlibcVersion release = glibcReleaseOf(name);
      ASSERT_FALSE(release.empty()) << name << ": no glibc release promises it";
      EXPECT_LE(release, dependedOn) << name << " needs glibc " << shown(release) << ", the package depends on "
                                     << shown(dependedOn);
      EXPECT_LE(release, (CGlibcVersion{2, 35})) << name << " needs glibc " << shown(release);
    }
  }

  const CToolRun copyright = runCommand("head -n 1 " + quoted(unpacked + "/usr/share/doc/kadrin/copyright"));
  EXPECT_EQ(copyright.output, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n");
  const CToolRun changelog = runCommand("zcat " + quoted(unpacked + "/usr/share/doc/kadrin/changelog.gz") + " | head -n 1");
  EXPECT_EQ(changelog.output, "kadrin (" + Version + ") stable; urgency=medium\n");

  // Nothing to run when it is installed or removed: no maintainer script, no trigger, no
  // shared library list (a postrm would keep a removed package in dpkg's state "rc").
  bool controlListed = false;
  std::set<std::string> control;
  for (const std::string& line : commandLines("dpkg-deb --ctrl-tarfile " + quoted(package) + " | tar -t", controlListed))
    if (line.back() != '/') control.insert(line);
  ASSERT_TRUE(controlListed);
  EXPECT_EQ(control, (std::set<std::string>{"./control", "./md5sums"}));

  // Root or not, lintian runs; it must find no error and nothing to warn about.
  const CToolRun lintian = runCommand("lintian --fail-on error,warning " + quoted(package));
  EXPECT_EQ(lintian.status, 0) << lintian.output;
  for (const char* tag : {"\nE: ", "\nW: "})
    EXPECT_EQ(("\n" + lintian.output).find(tag), std::string::npos) << lintian.output;
}

}  // namespace
}  // namespace qen::test
