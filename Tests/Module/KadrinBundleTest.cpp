// The built plug-in, Kadrin.vst3, loaded into this process the way Linux hosts load it: what it
// exports, what its factory tells hosts, and that it unloads completely and loads again.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/StreamTestSupport.h"
#include "HostedKadrin.h"
#include "ScriptFolder.h"
#include "SpinWaitCounter.h"
#include "ToolOutput.h"
#include "VST/KadrinFactoryInfo.h"
#include "kadrin-host/CHostModule.h"
#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

namespace qen::test {
namespace {

const std::string Bundle = KADRIN_BUNDLE;
#ifdef KADRIN_SANITIZED
// The module's layout is a property of the shipped build: a sanitized build's instrumented code,
// its runtime's relocations and its variables' redzones lay the module out differently.
constexpr const char* SanitizedLayout = "the module's layout is a property of the shipped build, not of a sanitized one";
#endif

std::string moduleFile(const std::string& bundle) { return CHostModule::moduleFileOfBundle(bundle); }

// True while the module file is loaded in this process.
bool isInProcess(const std::string& file) {
  void* const handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

TEST(KadrinBundle, ExportsOnlyItsEntryPointsOfEveryForm) {
  bool listed = false;
  const std::set<std::string> exported = exportedSymbols(KADRIN_NM, moduleFile(Bundle), listed);
  ASSERT_TRUE(listed);
  EXPECT_EQ(exported, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit",
                                               "lv2_descriptor", "lv2ui_descriptor", "clap_entry"}));
}

// The module files of the three forms.
std::vector<std::string> formFiles() {
  return {moduleFile(Bundle), std::string(KADRIN_LV2_BUNDLE) + "/Kadrin.so", KADRIN_CLAP_FILE};
}

// The observer that the spin locks tell of their waits is the module's own, hidden: no form names
// it among its dynamic symbols, defined or wanted, so no host or other library that defines a
// function of that name is called from the plug-in's spin waits.
TEST(KadrinBundle, NoFormNamesTheSpinWaitObserverAmongItsDynamicSymbols) {
  for (const std::string& file : formFiles()) {
    bool listed = false;
    const std::vector<std::string> symbols =
        commandLines(std::string(KADRIN_NM) + " -D --format=posix '" + file + "'", listed);
    ASSERT_TRUE(listed) << file;
    EXPECT_GT(symbols.size(), 8u) << file << ": the entry points and what the module takes from the system";
    for (const std::string& symbol : symbols)
      for (const char* name : {"SpinLockContended", "SpinWait"})
        EXPECT_EQ(symbol.find(name), std::string::npos) << file << ": " << symbol;
  }
}

// A test binary counts the spin waits of each form it loads all the same (the tests of the audio
// thread count them as zero).
TEST(KadrinBundle, SpinWaitsOfEveryFormLoadedInATestAreCounted) {
  for (const std::string& file : formFiles()) {
    void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << file << ": " << dlerror();
    EXPECT_TRUE(CSpinWaitCounter::countsWaitsIn(handle)) << file;
    dlclose(handle);
  }
}

// A host that only scans the module or runs its audio maps no X client library: the editor opens
// them when it first shows.
TEST(KadrinBundle, LinksNoXClientLibrary) {
  bool listed = false;
  std::vector<std::string> needed;
  for (const std::string& line :
       commandLines(std::string(KADRIN_READELF) + " -d -W '" + moduleFile(Bundle) + "'", listed))
    if (line.find("(NEEDED)") != std::string::npos) needed.push_back(line.substr(line.find('[')));
  ASSERT_TRUE(listed);
  EXPECT_FALSE(needed.empty());
  for (const std::string& library : needed)
    for (const char* x : {"libX", "libxkb", "libxcb"}) EXPECT_EQ(library.find(x), std::string::npos) << library;
}

// A host that loads two forms of the plug-in (two copies of the module) and unloads them in the
// order it loaded them, again and again: every load succeeds. A module that took a share of the
// static TLS block lost it at each such round, and could not be loaded after a few dozen.
TEST(KadrinBundle, LoadsAgainAndAgainBesideAnotherFormUnloadedFirst) {
  const std::string vst3 = moduleFile(Bundle);
  for (int round = 0; round < 100; ++round) {
    void* const first = dlopen(vst3.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(first, nullptr) << "round " << round << ": " << dlerror();
    void* const second = dlopen(KADRIN_CLAP_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << "round " << round << ": " << dlerror();
    dlclose(first);
    dlclose(second);
  }
}

/// A section of the module file as readelf lists it.
struct CModuleSection {
  std::string name, type, flags;
  unsigned long long address = 0, size = 0;
  bool isWritableData() const {
    return flags.find('A') != std::string::npos && flags.find('W') != std::string::npos &&
           flags.find('T') == std::string::npos;  // thread-local sections are only templates
  }
};

/// The module's sections in address order.
std::vector<CModuleSection> moduleSections(const std::string& file, bool& listed) {
  std::vector<CModuleSection> sections;
  for (const std::string& line : commandLines(std::string(KADRIN_READELF) + " -S -W '" + file + "'", listed)) {
    const std::size_t bracket = line.find(']');
    if (line.find('[') == std::string::npos || bracket == std::string::npos) continue;
    std::istringstream fields(line.substr(bracket + 1));
    CModuleSection section;
    std::string offset, entrySize;
    if (fields >> section.name >> section.type >> std::hex >> section.address >> offset >> section.size >> entrySize >>
        section.flags)
      sections.push_back(section);
  }
  std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
  return sections;
}

// Loading copies every page the relocations write; a page that was read first is copied on a
// write-protect fault with a TLB flush of its own. The loader reads .dynamic first: on a page of
// its own with the offset table (.got), followed by zero-filled space, that page is written
// (cleared) before it is read, so no read maps the relocated pages around it read-only, and the
// offset table's relocations write a page already copied. The relocated part made read-only after
// relocation spans more than 33 pages, which the kernel flushes at once rather than page by page.
// With lazy binding the loader would first read the PLT's GOT, mapping its pages read-only.
TEST(KadrinBundle, LaysOutItsWritableDataSoThatLoadingFlushesNoPageOnItsOwn) {
  bool listed = false;
  const std::vector<CModuleSection> sections = moduleSections(moduleFile(Bundle), listed);
  ASSERT_TRUE(listed);
  const auto dynamic = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.name == ".dynamic"; });
  ASSERT_NE(dynamic, sections.end());
  constexpr unsigned long long Page = 4096;
  EXPECT_EQ(dynamic->address % Page, 0u);
  EXPECT_LE(dynamic->size, Page);
  ASSERT_GE(sections.end() - dynamic, 3);
  EXPECT_EQ(dynamic[1].name, ".got");
  EXPECT_EQ(dynamic[2].type, "NOBITS") << dynamic[2].name;
  EXPECT_EQ(dynamic[2].address + dynamic[2].size, dynamic->address + Page) << "zero-filled to the end of its page";
  int before = 0;
  for (auto section = sections.begin(); section != dynamic; ++section) {
    if (!section->isWritableData() || section->size == 0) continue;
    ++before;
    EXPECT_LE(section->address + section->size + 32 * Page, dynamic->address) << section->name;
  }
  EXPECT_GE(before, 2) << "vtables and the initialiser table lie before .dynamic";
  // Bound at load, so that no host's lazy binding has the loader read the GOT before it writes it.
  bool flagsListed = false;
  bool bindNow = false;
  for (const std::string& line :
       commandLines(std::string(KADRIN_READELF) + " -d -W '" + moduleFile(Bundle) + "'", flagsListed))
    bindNow = bindNow || (line.find("(FLAGS)") != std::string::npos && line.find("BIND_NOW") != std::string::npos);
  ASSERT_TRUE(flagsListed);
  EXPECT_TRUE(bindNow);
}

// The loader reads the module's whole relocation table on every load before anything runs. The
// relative relocations (nearly all of them: vtables, type information, tables of functions) need
// no symbol look-up; they come first in the table and are counted (RELACOUNT), so the loader
// applies them in one tight loop and looks up symbols only for the few after them. They are not
// packed (RELR), which would shrink the table to a few pages but needs glibc 2.36 (the package
// test holds the module to 2.35); what --gc-sections leaves out keeps the table under 64 pages.
TEST(KadrinBundle, GivesTheLoaderARelocationTableOfRelativeRelocationsFirstToRead) {
#ifdef KADRIN_SANITIZED
  GTEST_SKIP() << SanitizedLayout;
#endif
  const std::string file = moduleFile(Bundle);
  bool listed = false;
  const std::vector<CModuleSection> sections = moduleSections(file, listed);
  ASSERT_TRUE(listed);
  unsigned long long tables = 0;
  for (const CModuleSection& section : sections)
    if (section.type == "RELA" || section.type == "RELR") tables += section.size;
  EXPECT_LT(tables, 64u * 4096) << "bytes of relocation tables";

  // The relocations of .rela.dyn in their order, by type; those of the PLT's GOT apart.
  bool relocationsListed = false;
  std::vector<std::string> dynamicTypes;
  int plt = 0;
  bool inDynamic = false;
  for (const std::string& line : commandLines(std::string(KADRIN_READELF) + " -r -W '" + file + "'", relocationsListed)) {
    if (line.rfind("Relocation section", 0) == 0) inDynamic = line.find("'.rela.dyn'") != std::string::npos;
    std::istringstream fields(line);
    std::string offset, info, type;
    if (!(fields >> offset >> info >> type) || type.rfind("R_X86_64_", 0) != 0) continue;
    if (inDynamic)
      dynamicTypes.push_back(type);
    else
      ++plt;
  }
  ASSERT_TRUE(relocationsListed);
  const auto relative = std::count(dynamicTypes.begin(), dynamicTypes.end(), "R_X86_64_RELATIVE");
  const auto firstOther = std::find_if(dynamicTypes.begin(), dynamicTypes.end(),
                                       [](const std::string& type) { return type != "R_X86_64_RELATIVE"; });
  EXPECT_EQ(firstOther - dynamicTypes.begin(), relative) << "the relative relocations come first";
  const std::size_t all = dynamicTypes.size() + std::size_t(plt);
  EXPECT_GT(std::size_t(relative) * 10, all * 9) << relative << " of " << all << " relocations are relative";

  bool countListed = false;
  long long counted = -1;
  for (const std::string& line : commandLines(std::string(KADRIN_READELF) + " -d -W '" + file + "'", countListed))
    if (line.find("(RELACOUNT)") != std::string::npos) counted = std::stoll(line.substr(line.find(')', line.find("(RELACOUNT)")) + 1));
  ASSERT_TRUE(countListed);
  EXPECT_EQ(counted, relative) << "the loader is told how many relative relocations lead the table";
}

/// Where the loader put the loaded module file (the address its section addresses count from);
/// 0 when it is not loaded.
std::uintptr_t loadAddressOf(const std::string& file) {
  struct CSearch {
    std::string file;
    std::uintptr_t address = 0;
  } search{file};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* wanted = static_cast<CSearch*>(data);
        char resolved[PATH_MAX];
        if (!info->dlpi_name || !realpath(info->dlpi_name, resolved) || wanted->file != resolved) return 0;
        wanted->address = info->dlpi_addr;
        return 1;
      },
      &search);
  return search.address;
}

/// Whether the running kernel maps a file's pages ahead when asked (MADV_POPULATE_READ).
bool kernelPopulatesMappings() {
#ifndef MADV_POPULATE_READ
  constexpr int MADV_POPULATE_READ = 22;
#endif
  const long page = sysconf(_SC_PAGESIZE);
  void* const mapping = mmap(nullptr, std::size_t(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  const bool populated = madvise(mapping, std::size_t(page), MADV_POPULATE_READ) == 0;
  munmap(mapping, std::size_t(page));
  return populated;
}

/// How many of the pages in [begin, end) of this process have no page-table entry yet.
int unmappedPages(std::uintptr_t begin, std::uintptr_t end) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY);
  if (pagemap < 0) return -1;
  const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  int unmapped = 0;
  for (std::uintptr_t at = begin & ~(page - 1); at < end; at += page) {
    std::uint64_t entry = 0;
    if (pread(pagemap, &entry, sizeof entry, off_t(at / page * sizeof entry)) != sizeof entry) {
      unmapped = -1;
      break;
    }
    if (!(entry >> 63)) ++unmapped;  // bit 63: present
  }
  close(pagemap);
  return unmapped;
}

// The code a host's first load, instance and first blocks run lies together, and the data they
// read in .rodata, set apart from the rest of the code, the interface's code and files and every
// cold path; loading maps all of both at once, so that start-up takes no page fault for every few
// pages it reaches and reaches few pages of code.
TEST(KadrinBundle, KeepsWhatLoadingReadsTogetherAndMapsItAllWhenLoaded) {
#ifdef KADRIN_SANITIZED
  GTEST_SKIP() << SanitizedLayout;
#endif
  const std::string file = moduleFile(Bundle);
  if (!kernelPopulatesMappings()) GTEST_SKIP() << "this kernel cannot populate a mapping ahead (Linux 5.14 and later can)";
  bool listed = false;
  const std::vector<CModuleSection> sections = moduleSections(file, listed);
  ASSERT_TRUE(listed);
  const auto named = [&sections](const char* name) {
    return std::find_if(sections.begin(), sections.end(), [name](const auto& s) { return s.name == name; });
  };
  const auto loadCode = named("kadrin_load_code"), lateCode = named("kadrin_late_code"), text = named(".text");
  const auto lateData = named("kadrin_late_data"), rodata = named(".rodata");
  ASSERT_NE(loadCode, sections.end());
  ASSERT_NE(lateCode, sections.end());
  ASSERT_NE(text, sections.end());
  ASSERT_NE(lateData, sections.end());
  ASSERT_NE(rodata, sections.end());
  const auto holds = [](const CModuleSection& section, unsigned long long address) {
    return address >= section.address && address < section.address + section.size;
  };
  // The window renderer stands for the interface: its functions lie with the late code. The
  // instance's set-up and processing stand for what loading runs: with the load code.
  int rendererLate = 0, rendererElsewhere = 0, instanceLoad = 0, instanceElsewhere = 0;
  // The factory releases a new instance through an interface of it: a thunk that adjusts "this",
  // which the compiler places in the section of the inline function it calls.
  int releaseThunksLoad = 0, releaseThunksElsewhere = 0;
  const std::string releaseThunkEnd = "_N3qen17CAudioWrapperVST37releaseEv";
  bool symbolsListed = false;
  for (const std::string& line : commandLines(std::string(KADRIN_READELF) + " -s -W '" + file + "'", symbolsListed)) {
    std::istringstream fields(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (!(fields >> number >> value >> size >> type >> bind >> visibility >> index >> name) || type != "FUNC") continue;
    const unsigned long long address = std::stoull(value, nullptr, 16);
    if (name.rfind("_ZN3qen15CWindowRenderer", 0) == 0)
      ++(holds(*lateCode, address) ? rendererLate : rendererElsewhere);
    for (const char* entry : {"_ZN3qen17CAudioWrapperVST310initializeE", "_ZN3qen17CAudioWrapperVST315setupProcessingE",
                              "_ZN3qen17CAudioWrapperVST37processE", "_ZN3qen13CAudioWrapper4initEv"})
      if (name.rfind(entry, 0) == 0) ++(holds(*loadCode, address) ? instanceLoad : instanceElsewhere);
    if (name.rfind("_ZThn", 0) == 0 && name.size() > releaseThunkEnd.size() &&
        name.compare(name.size() - releaseThunkEnd.size(), releaseThunkEnd.size(), releaseThunkEnd) == 0)
      ++(holds(*loadCode, address) ? releaseThunksLoad : releaseThunksElsewhere);
  }
  ASSERT_TRUE(symbolsListed);
  EXPECT_GT(rendererLate, 10 * rendererElsewhere) << rendererLate << " late, " << rendererElsewhere << " elsewhere";
  EXPECT_EQ(instanceLoad, 4) << instanceElsewhere << " elsewhere";
  EXPECT_GT(releaseThunksLoad, 0);
  EXPECT_EQ(releaseThunksElsewhere, 0) << releaseThunksLoad << " with the load code";
  EXPECT_LT(loadCode->size * 4, loadCode->size + lateCode->size + text->size) << "the load code is a small part of all";
  EXPECT_LT(rodata->size * 10, lateData->size) << "the interface's files are nearly all of the read-only data";
  EXPECT_EQ(lateData->flags.find('X'), std::string::npos) << "files are not mapped executable";

  ASSERT_FALSE(isInProcess(file));
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  const std::uintptr_t base = loadAddressOf(file);
  ASSERT_NE(base, 0u);
  for (const auto& section : {loadCode, rodata})
    EXPECT_EQ(unmappedPages(base + section->address, base + section->address + section->size), 0) << section->name;
}

// A steady block's code lies together with the load code, in the order blocks run it, not spread
// over the load code by the functions' names: the block functions of every form, the wrapper's
// block and the road of a host change to the audio side lie on a few neighbouring pages, so a
// block reaches few pages and lines of code whatever its functions are called.
TEST(KadrinBundle, KeepsTheCodeOfASteadyBlockOnAFewNeighbouringPages) {
#ifdef KADRIN_SANITIZED
  GTEST_SKIP() << SanitizedLayout;
#endif
  const std::string file = moduleFile(Bundle);
  bool listed = false;
  const std::vector<CModuleSection> sections = moduleSections(file, listed);
  ASSERT_TRUE(listed);
  const auto loadCode = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.name == "kadrin_load_code"; });
  ASSERT_NE(loadCode, sections.end());
  // The VST3, LV2 and CLAP block calls; the wrapper's block and its handing of events; a host
  // change's way to the parameter and the audio side's event list.
  const std::vector<std::string> blockFunctions = {
      "_ZN3qen17CAudioWrapperVST37processE",      "_ZN3qen12_GLOBAL__N_16lv2RunE",
      "_ZN3qen12_GLOBAL__N_111clapProcessE",      "_ZN3qen13CAudioWrapper14performProcessE",
      "_ZN3qen13CAudioWrapper16distributeEventsE", "_ZN3qen17CAudioWrapperVST314takeAutomationE",
      "_ZN3qen11CAudioParam14announceChangeE",    "_ZN3qen20CAudioParamCollector8addEventE"};
  std::vector<int> found(blockFunctions.size());
  unsigned long long lowest = ~0ull, highest = 0;
  bool symbolsListed = false;
  for (const std::string& line : commandLines(std::string(KADRIN_READELF) + " -s -W '" + file + "'", symbolsListed)) {
    std::istringstream fields(line);
    std::string number, value, size, type, bind, visibility, index, name;
    if (!(fields >> number >> value >> size >> type >> bind >> visibility >> index >> name) || type != "FUNC") continue;
    for (std::size_t i = 0; i < blockFunctions.size(); ++i) {
      // A function's cold part lies with the late code, as every cold part does.
      if (name.rfind(blockFunctions[i], 0) != 0 || name.find(".cold") != std::string::npos) continue;
      ++found[i];
      const unsigned long long address = std::stoull(value, nullptr, 16);
      EXPECT_TRUE(address >= loadCode->address && address < loadCode->address + loadCode->size) << name;
      lowest = std::min(lowest, address);
      highest = std::max(highest, address + std::stoull(size, nullptr, 0));
    }
  }
  ASSERT_TRUE(symbolsListed);
  for (std::size_t i = 0; i < blockFunctions.size(); ++i) EXPECT_EQ(found[i], 1) << blockFunctions[i];
  // 15 KiB in this build; sorted by name, as the lists were, they spread over 200 KiB.
  EXPECT_LE(highest - lowest, 8u * 4096u) << "bytes from the first of a block's functions to the end of the last";
}

// Loading takes a page fault for every page of the module's own writable data that it writes
// (a copy of the file's page, or a page of zeros), again on every load. Up to the first block the
// module writes its offset table, on the page of .dynamic, and few pages of its data: the block
// pools' size classes, the first thread's cache of them and the update notifiers' registry live
// on the heap, whose pages a host has in place, and the zero-filled variables loading touches lie
// together right after .data, before those it does not touch.
TEST(KadrinBundle, WritesFewPagesOfItsOwnDataUpToItsFirstBlock) {
#ifdef KADRIN_SANITIZED
  GTEST_SKIP() << SanitizedLayout;
#endif
  const std::string file = moduleFile(Bundle);
  bool listed = false;
  const std::vector<CModuleSection> sections = moduleSections(file, listed);
  ASSERT_TRUE(listed);
  const auto got = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.name == ".got"; });
  ASSERT_NE(got, sections.end());
  const auto last = std::find_if(got, sections.end(), [](const auto& s) { return !s.isWritableData(); });
  const unsigned long long begin = got->address, end = (last - 1)->address + (last - 1)->size;

  ASSERT_FALSE(isInProcess(file));
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  const std::uintptr_t base = loadAddressOf(file);
  ASSERT_NE(base, 0u);
  int written = 0;
  {
    CHostedKadrin kadrin(module);
    kadrin.initialiseAndProcess(1);
    const long page = sysconf(_SC_PAGESIZE);
    const int total = int((end - (begin & ~(page - 1)) + page - 1) / page);
    const int unmapped = unmappedPages(base + begin, base + end);
    ASSERT_GE(unmapped, 0);
    written = total - unmapped;
  }
  EXPECT_LE(written, 4) << "pages of .got, .data and .bss written up to the first block";
}

TEST(KadrinBundle, TellsHostsAboutThePlugin) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
  expectKadrinFactory(module.getFactory());
}

TEST(KadrinBundle, LoadsAndUnloadsCompletelyTwiceInOneProcess) {
  const std::string file = moduleFile(Bundle);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_FALSE(isInProcess(file));
    CHostModule module;
    ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
    ASSERT_TRUE(isInProcess(file));
    expectKadrinFactory(module.getFactory());
    {
      // Two instances living side by side, each initialised and processing.
      CHostedKadrin first(module), second(module);
      first.initialiseAndProcess(3);
      second.initialiseAndProcess(3);
    }

    // A host asking again gets the same factory with one more reference.
    void* const handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    using GetFactory = IPluginFactory* (*)();
    const auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    using EntryPoint = bool (*)();
    const auto bundleEntry = reinterpret_cast<EntryPoint>(dlsym(handle, "bundleEntry"));
    const auto bundleExit = reinterpret_cast<EntryPoint>(dlsym(handle, "bundleExit"));
    ASSERT_TRUE(getFactory && bundleEntry && bundleExit);
    IPluginFactory* const again = getFactory();
    EXPECT_EQ(again, module.getFactory());
    EXPECT_EQ(again->release(), 1u) << "the module's own reference is left";
    EXPECT_TRUE(bundleEntry());
    EXPECT_TRUE(bundleExit());
    dlclose(handle);

    EXPECT_EQ(messageOf(module.unload()), "<success>") << "ModuleExit succeeds and the module closes";
    EXPECT_FALSE(isInProcess(file)) << "nothing keeps the module in the process";
  }
}

TEST(KadrinBundle, AHostThreadThatProcessedNeitherKeepsTheModuleNorRunsItsCodeAfterUnload) {
  const std::string file = moduleFile(Bundle);
  ASSERT_FALSE(isInProcess(file));
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0;  // 1: the thread processed, 2: the module is unloaded
  const auto advanceTo = [&](int next) {
    std::lock_guard<std::mutex> lock(mutex);
    step = next;
    changed.notify_all();
  };
  const auto waitFor = [&](int wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return step >= wanted; });
  };
  {
    CHostModule module;
    ASSERT_EQ(messageOf(module.load(Bundle.c_str())), "<success>");
    CHostedKadrin kadrin(module);
    // The host's thread processes (the module's allocator keeps blocks for it), then lives on
    // past the unload and ends afterwards.
    std::thread host([&] {
      kadrin.initialiseAndProcess(20);
      advanceTo(1);
      waitFor(2);
    });
    waitFor(1);
    kadrin.processor = nullptr;
    kadrin.controller = nullptr;
    kadrin.units = nullptr;
    kadrin.component->terminate();
    kadrin.component = nullptr;
    EXPECT_EQ(messageOf(module.unload()), "<success>");
    EXPECT_FALSE(isInProcess(file)) << "the living thread keeps the module loaded";
    advanceTo(2);
    host.join();  // its end must not reach the module's code
  }
  EXPECT_FALSE(isInProcess(file));
}

TEST(KadrinBundle, GivesTheLoadersRoundingModeBackWhenUnloaded) {
  CHostModule module;
  ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
  CErrorCode loaded = module.load(Bundle.c_str());
  const int whileLoaded = std::fegetround();
  CErrorCode unloaded = module.unload();
  const int afterUnload = std::fegetround();
  std::fesetround(FE_TONEAREST);
  ASSERT_EQ(messageOf(std::move(loaded)), "<success>");
  EXPECT_EQ(messageOf(std::move(unloaded)), "<success>");
  EXPECT_EQ(whileLoaded, FE_TONEAREST) << "the module's guard of the loading thread holds while it is loaded";
  EXPECT_EQ(afterUnload, FE_DOWNWARD);
}

TEST(KadrinBundle, InstallsIntoTheUsersVst3Folder) {
  const ScriptFolder scratch("install", KADRIN_TEST_HOME);  // the copies weigh as much as the bundle
  const std::string& home = scratch.folder;
  ASSERT_FALSE(home.empty());
  const std::string install = "HOME='" + home + "' '" + KADRIN_CMAKE_COMMAND + "' -DBUNDLE='" + Bundle + "' -P '" +
                              KADRIN_INSTALL_BUNDLE_SCRIPT + "' 2>&1";
  for (int round = 0; round < 2; ++round) {  // the second replaces the first copy
    bool installed = false;
    const std::vector<std::string> output = commandLines(install, installed);
    ASSERT_TRUE(installed) << (output.empty() ? "" : output.back());
  }
  const std::string installed = home + "/.vst3/Kadrin.vst3";
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(installed.c_str())), "<success>");
  EXPECT_EQ(module.getModuleFile(), installed + "/Contents/x86_64-linux/Kadrin.so");
  expectKadrinFactory(module.getFactory());
}

}  // namespace
}  // namespace qen::test
