#include "SpinWaitCounter.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LockCounter.h"
#include "Platform/SpinLock.h"

namespace qen::test {

namespace {
// Plain thread-local storage of the executable: counting takes no heap call and no thread key.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t SpinWaits = 0;
__attribute__((tls_model("initial-exec"))) thread_local const void* LastSpinLock = nullptr;
std::atomic<std::int64_t> AllSpinWaits{0};

void countSpinWait(const void* lock) noexcept {
  ++SpinWaits;
  LastSpinLock = lock;
  AllSpinWaits.fetch_add(1, std::memory_order_relaxed);
}

// This binary's own spin locks are counted from its start.
struct CObserveOwnWaits {
  CObserveOwnWaits() { qenSpinLockContended.store(&countSpinWait, std::memory_order_relaxed); }
};
const CObserveOwnWaits ObserveOwnWaits;

// Reads size bytes at offset of file into to; false when the file has fewer.
bool readAt(int file, std::uint64_t offset, void* to, std::size_t size) noexcept {
  for (std::size_t done = 0; done < size;) {
    const ssize_t read = pread(file, static_cast<char*>(to) + done, size - done, off_t(offset + done));
    if (read <= 0) return false;
    done += std::size_t(read);
  }
  return true;
}

// The value (the address relative to the load base) of the defined data object name, of size
// bytes, in the symbol table of the ELF file; 0 when the file lists no such object. Reads only
// the tables, in pieces, and takes nothing from the heap.
ElfW(Addr) objectInSymbolTable(int file, const char* name, std::size_t size) noexcept {
  ElfW(Ehdr) header;
  if (!readAt(file, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(ElfW(Shdr)))
    return 0;
  const std::size_t nameSize = std::strlen(name) + 1;
  char candidate[64];
  if (nameSize > sizeof candidate) return 0;
  ElfW(Shdr) symbols, names;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    if (!readAt(file, header.e_shoff + i * sizeof symbols, &symbols, sizeof symbols)) return 0;
    if (symbols.sh_type != SHT_SYMTAB || symbols.sh_link >= header.e_shnum) continue;
    if (!readAt(file, header.e_shoff + symbols.sh_link * sizeof names, &names, sizeof names)) return 0;
    ElfW(Sym) piece[256];
    const std::size_t count = symbols.sh_size / sizeof(ElfW(Sym));
    for (std::size_t first = 0; first < count; first += 256) {
      const std::size_t n = count - first < 256 ? count - first : 256;
      if (!readAt(file, symbols.sh_offset + first * sizeof(ElfW(Sym)), piece, n * sizeof(ElfW(Sym)))) return 0;
      for (std::size_t k = 0; k < n; ++k) {
        const ElfW(Sym)& symbol = piece[k];
        if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_size != size ||
            symbol.st_name >= names.sh_size || names.sh_size - symbol.st_name < nameSize)
          continue;
        if (readAt(file, names.sh_offset + symbol.st_name, candidate, nameSize) &&
            std::memcmp(candidate, name, nameSize) == 0)
          return symbol.st_value;
      }
    }
  }
  return 0;
}

// The observer variable name of type Observer of a module that dlopen gave handle for: the
// module's hidden variable, found in its file's symbol table and placed at the module's load
// address. Null when the module has none (or it cannot be found).
template <class Observer>
std::atomic<Observer>* observerIn(void* handle, const char* name) noexcept {
  link_map* module = nullptr;
  if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &module) != 0 || !module || !module->l_name || !*module->l_name)
    return nullptr;
  const int file = open(module->l_name, O_RDONLY | O_CLOEXEC);
  if (file < 0) return nullptr;
  const ElfW(Addr) value = objectInSymbolTable(file, name, sizeof(std::atomic<Observer>));
  close(file);
  return value ? reinterpret_cast<std::atomic<Observer>*>(module->l_addr + value) : nullptr;
}

// The observer of spin waits of a module.
std::atomic<SpinWaitObserver>* observerIn(void* handle) noexcept {
  return observerIn<SpinWaitObserver>(handle, "qenSpinLockContended");
}

}  // namespace

CSpinWaitCounter::CSpinWaitCounter() { reset(); }
std::int64_t CSpinWaitCounter::waits() const { return SpinWaits - start_; }
const void* CSpinWaitCounter::lastLock() { return LastSpinLock; }
void CSpinWaitCounter::reset() { start_ = SpinWaits; }
std::int64_t CSpinWaitCounter::processWaits() { return AllSpinWaits.load(std::memory_order_relaxed); }

bool CSpinWaitCounter::countsWaitsIn(void* handle) {
  std::atomic<SpinWaitObserver>* const observer = observerIn(handle);
  return observer && observer->load(std::memory_order_relaxed) == &countSpinWait;
}

}  // namespace qen::test

// The C library's dlopen for this binary's own calls (the tests', the hosting library's): a
// module it loads counts its spin waits, and its polled lock calls with the lock counter's
// calls, from then on, its static initialisers' excepted. Hidden: a library that loads modules
// of its own keeps the C library's.
extern "C" __attribute__((visibility("hidden"))) void* dlopen(const char* file, int mode) noexcept {
  static const auto next = reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
  void* const handle = next(file, mode);
  if (std::atomic<qen::SpinWaitObserver>* const observer = qen::test::observerIn(handle))
    observer->store(&qen::test::countSpinWait, std::memory_order_relaxed);
  if (std::atomic<qen::PolledLockObserver>* const observer =
          qen::test::observerIn<qen::PolledLockObserver>(handle, "qenPolledLockCalled"))
    observer->store(qen::test::CLockCounter::polledLockObserver(), std::memory_order_relaxed);
  return handle;
}
