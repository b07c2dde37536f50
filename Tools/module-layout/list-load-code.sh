#!/usr/bin/env bash
# Writes cmake/KadrinBlockCode.ld and cmake/KadrinLoadCode.ld: the code sections of every function
# of the module that a host's load, first instance and first blocks run, in each of the three forms
# (VST3, LV2, CLAP), those of its steady blocks in the first; cmake/KadrinUnloadCode.ld: those
# that only closing the instance and unloading run; and
# cmake/KadrinLoadBss.ld: the zero-filled variables read or written in such a run from the
# module's first instruction on, and cmake/KadrinUnloadBss.ld: those only closing the instance
# and unloading read or write. The module's link places each list together (see
# cmake/KadrinModuleLayout.ld), so that loading reaches a few dense pages of code and of data
# instead of pages spread over all of them, and unloading a few more.
# The block list holds the functions a steady block runs (idle, with a host change at its start,
# with a point every 8 samples) in the order they first run in such blocks, found in an
# instruction trace of each form's blocks of 32 frames (Tools/module-layout/steady-blocks.py):
# a block's code then lies on few dense lines and pages, and where it lies does not hang on the
# functions' names. Each of them starts a 64-byte line, so that where a block's code falls in its
# lines hangs on nothing else the module holds. The load list holds the rest, sorted by name. The
# variables are listed packed (the most aligned first, the gaps their alignment leaves filled with
# smaller ones), so that they fill few pages.
# Run it on a build made with the project's default options after a change of what loading or a
# block runs; a list that lags behind the code costs only speed: what it misses is placed with
# the rest.
# Usage: Tools/module-layout/list-load-code.sh [BUILD_FOLDER]   (needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
# The steady run: blocks of 32 frames at 48 kHz, 60 to warm up (carrying changes as the first
# blocks above do, the last one's crossfade over before they end), then four phases of 50: idle
# blocks, blocks carrying a Gain change at their start, blocks carrying a point every 8 samples as
# automation plays them (an LV2 control port holds one value a block: a change at the start
# again), idle blocks again.
steady_phases="60 50 50 50 50"
steady_seconds=$(python3 -c 'print(270 * 32 / 48000)')
steady_automation() {
  python3 - "$1" <<'PY'
import sys
points = []
def block(b, every):
    for k in range(0, 32, every if sys.argv[1] != "lv2" else 32):
        points.append("Gain@%d:%.2f" % (32 * b + k, 0.3 + 0.1 * (b % 4) + 0.01 * (k // 8)))
for b in (4, 9, 14):
    block(b, 32)
for b in (19, 24, 29):
    block(b, 8)
for b in range(110, 160):
    block(b, 32)
for b in range(160, 210):
    block(b, 8)
print(";".join(points))
PY
}
module_file() {
  case "$1" in
    *.vst3) echo "$1/Contents/x86_64-linux/Kadrin.so" ;;
    *.lv2) echo "$1/Kadrin.so" ;;
    *) echo "$1" ;;
  esac
}
# What runs until the rendered file is finished is kept apart (dumped) from what runs after it:
# closing the instance and unloading. The first blocks carry host changes, as a host's blocks do
# from the start, so that the road of a change lies with the rest of a block's code.
for form in "$build/Kadrin.vst3" "$build/Kadrin.lv2" "$build/Kadrin.clap"; do
  profile="$work/$(basename "$form").out"
  valgrind --tool=callgrind --demangle=no --dump-before='*CHostWaveSink6finish*' --callgrind-out-file="$profile" \
    "$build/kadrin-host" "$form" --generate=sine --duration=0.05 --rate=48000 --block=512 \
    --automate="Gain@600:0.4;Gain@1100:0.6;Freq@1600:0.3" --output="$work/render.wav" >/dev/null 2>&1
  [ -s "$profile.1" ] || { echo "no profile of $form up to its rendered file" >&2; exit 1; }
  # Every memory access of a shorter run, with valgrind's notes of where the module's code and the
  # host's lay.
  valgrind -v -v --tool=lackey --trace-mem=yes --log-file="$work/$(basename "$form").mem" \
    "$build/kadrin-host" "$form" --generate=sine --duration=0.01 --rate=48000 --block=512 \
    --output="$work/render.wav" >/dev/null 2>&1
  # The steady blocks' functions in the order they first run (see steady_phases above); the
  # trace goes through a pipe, as it is long.
  valgrind -v -v --tool=lackey --trace-mem=yes --log-fd=3 \
    "$build/kadrin-host" "$form" --generate=sine --duration="$steady_seconds" --rate=48000 --block=32 \
    --automate="$(steady_automation "${form##*.}")" --output="$work/render.wav" 3>&1 >/dev/null 2>&1 |
    python3 Tools/module-layout/steady-blocks.py order "$(module_file "$form")" $steady_phases >"$work/$(basename "$form").steady"
done
python3 - "$work" "$build" <<'PY'
import bisect, glob, re, subprocess, sys

def ran_functions(path):
    """The module's functions a callgrind profile saw run."""
    objects, functions, ran = {}, {}, set()
    module = ""
    for line in open(path, errors="replace"):
        line = line.rstrip("\n")
        # An object or function is named at its first mention, "(n) name", and later only "(n)".
        m = re.match(r"(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not m:
            continue
        kind, number, name = m.groups()
        table = objects if kind.endswith("ob") else functions
        if name:
            table[number] = name
        if kind == "ob":
            module = objects.get(number, "")
        # Valgrind names only the code in .text by its object: the module's other code is "???".
        elif kind == "fn" and re.search(r"/Kadrin\.(so|clap)$|^\?\?\?$", module):
            ran.add(number)
    return {re.sub(r"'\d+$", "", functions[n]) for n in ran if n in functions}

def sections_of_one(name):
    """The sections a function's code may lie in, its own first."""
    if name.startswith("0x"):
        return []  # no symbol: a stub of the linker's, not a section of ours
    sections = []
    # A thunk that adjusts "this" before calling a virtual function has a section of its
    # own, or shares that of the function it leads to when that one is inline.
    thunk = re.match(r"_ZT(?:hn?\d+_|vn?\d+_n?\d+_)(.*)", name)
    if thunk:
        sections.append(".text." + name)
        name = "_Z" + thunk.group(1)
    if name.endswith(".cold"):
        sections.append(".text.unlikely." + name[: -len(".cold")])
    else:
        sections.append(".text." + name)
        # A complete-object constructor or destructor (C1, D1) that matches its base-object
        # one is an alias of it, in the section named after that one (C2, D2).
        sections.append(".text." + re.sub(r"([CD])1(?=[EI])", r"\g<1>2", name))
    return sections

def sections_of(names):
    return {section for name in names for section in sections_of_one(name)}

def elf_symbols(file):
    """Each symbol of an ELF file, as the fields readelf lists for it: number, value, size, type,
    binding, visibility, section index, name."""
    listing = subprocess.run(["readelf", "-sW", file], capture_output=True, text=True, check=True).stdout
    return [fields for fields in (line.split() for line in listing.splitlines()) if len(fields) >= 8]

def with_interface_thunks(names, module):
    """The names, and every thunk in the module that adjusts "this" before the queryInterface,
    addRef or release among them: a host calls these through whichever interface of an object it
    holds, the listing's host through only some."""
    counting = re.compile(r"_ZThn\d+_(N.*(?:14queryInterfaceEPKcPPv|6addRefEv|7releaseEv))$")
    thunks = {m.group(0) for m in (counting.match(p[7]) for p in elf_symbols(module) if p[3] == "FUNC") if m}
    return set(names) | {thunk for thunk in thunks if "_Z" + counting.match(thunk).group(1) in names}

def write(file, what, sections, line=0):
    """The sections in their order, each one starting a line of that many bytes when line is given."""
    with open(file, "w") as out:
        out.write("/* Generated by Tools/module-layout/list-load-code.sh: the code sections that %s. */\n" % what)
        listed = set()
        for section in sections:
            if section not in listed:
                listed.add(section)
                out.write((". = ALIGN(%d); " % line if line else "") + "*(" + section + ")\n")

def steady_sections(work):
    """The sections of the functions the forms' steady blocks run: those each phase runs regularly,
    phase by phase (the forms in turn within a phase), in the order they first ran; then the
    others that ran."""
    ranked = {}
    for form, path in enumerate(sorted(glob.glob(work + "/*.steady"), key=lambda p: (".vst3" not in p, p))):
        for position, line in enumerate(open(path)):
            name, phase = line.split()
            key = (int(phase) if phase != "rare" else 1 << 30, form, position)
            if name not in ranked or key < ranked[name]:
                ranked[name] = key
    return [s for name in sorted(ranked, key=ranked.get) for s in sections_of_one(name)]

def elf_sections(module):
    """Each section of the module by name: (address, size)."""
    listing = subprocess.run(["readelf", "-SW", module], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in listing.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            found[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))
    return found

def host_finish(text, host):
    """Where the host's CHostWaveSink::finish began in the run a lackey trace of -v -v records: from
    there on the host closes the instance and unloads the module."""
    m = re.search(r"Reading syms from \S+/kadrin-host\n--\d+--    svma 0x([0-9a-f]+), avma 0x([0-9a-f]+)", text)
    if not m:
        sys.exit("no load of the host in its trace")
    for p in elf_symbols(host):
        if p[7] == "_ZN3qen13CHostWaveSink6finishEv":
            return int(p[1], 16) + int(m.group(2), 16) - int(m.group(1), 16)
    sys.exit("no CHostWaveSink::finish in " + host)

def touched_zero_filled(trace, host):
    """The names and sizes of the module's zero-filled variables read or written in a lackey trace
    from the module's first instruction on (the loader's clearing of the segment's last page before
    it is not the module's use; what the libraries do for its code, as taking a lock, is): those
    touched before the host began to close the instance, and those touched only after."""
    text = open(trace, errors="replace").read()
    m = re.search(r"Discarding syms at (0x[0-9a-f]+)-0x[0-9a-f]+ in (\S+/Kadrin\.(?:so|clap)) ", text)
    if not m:
        sys.exit("no unload of the module in " + trace)
    finish = host_finish(text, host)
    module = m.group(2)
    sections = elf_sections(module)
    base = int(m.group(1), 16) - sections[".text"][0]
    end = max(address + size for address, size in sections.values())
    zero_filled = [sections[name] for name in (".bss", "kadrin_load_bss", "kadrin_unload_bss") if name in sections]
    variables = []
    for p in elf_symbols(module):
        if p[3] == "OBJECT" and p[6] != "UND":
            start, size = int(p[1], 16), int(p[2], 0)
            if any(lo <= start < lo + n for lo, n in zero_filled):
                variables.append((start, max(size, 1), p[7]))
    variables.sort()
    starts = [v[0] for v in variables]
    loading, closing, started = {}, {}, False
    touched = loading
    for line in text.splitlines():
        access = re.match(r"(I| [LSM]) +([0-9a-f]+),", line)
        if not access:
            continue
        address = int(access.group(2), 16) - base
        if access.group(1) == "I":
            started = started or 0 <= address < end
            if int(access.group(2), 16) == finish:
                touched = closing
            continue
        i = bisect.bisect_right(starts, address) - 1
        if started and i >= 0 and address < variables[i][0] + variables[i][1]:
            touched[variables[i][2]] = variables[i][1]
    return loading, closing

def bss_alignments(build):
    """The alignment of each zero-filled variable's section in the build's libraries, by name."""
    alignments = {}
    for library in glob.glob(build + "/**/*.a", recursive=True):
        listing = subprocess.run(["readelf", "-SW", library], capture_output=True, text=True).stdout
        for line in listing.splitlines():
            m = re.search(r"\] \.bss\.(\S+) +NOBITS +(?:\S+ +){4}\S+ +(?:\S+ +)?\d+ +\d+ +(\d+)$", line)
            if m:
                alignments[m.group(1)] = max(alignments.get(m.group(1), 1), int(m.group(2)))
    return alignments

def packed(variables, alignments):
    """The names in an order that leaves few gaps where the link places them one after the
    other: the most aligned first, largest first, each gap an alignment leaves filled with the
    largest smaller variables that fit in it."""
    align = lambda n: alignments.get(n, 8)
    size = lambda n: max(variables[n], 1)
    big = sorted((n for n in variables if align(n) >= 32), key=lambda n: (-align(n), -size(n), n))
    small = sorted((n for n in variables if align(n) < 32), key=lambda n: (-size(n), -align(n), n))
    order, offset = [], 0
    def fill(limit):
        nonlocal offset
        for n in list(small):
            start = -(-offset // align(n)) * align(n)
            if start + size(n) <= limit:
                order.append(n)
                small.remove(n)
                offset = start + size(n)
    for n in big:
        boundary = -(-offset // align(n)) * align(n)
        fill(boundary)
        offset = -(-offset // align(n)) * align(n)
        order.append(n)
        offset += size(n)
    fill(float("inf"))
    return order

def write_bss(file, what, variables, alignments):
    with open(file, "w") as out:
        out.write("/* Generated by Tools/module-layout/list-load-code.sh: the sections of the zero-filled\n"
                  "   variables %s. */\n" % what)
        for name in packed(variables, alignments):
            out.write("*(.bss." + name + ")\n")

work = sys.argv[1]
loading_bss, closing_bss = {}, {}
for trace in glob.glob(work + "/*.mem"):
    before_closing, after_closing = touched_zero_filled(trace, sys.argv[2] + "/kadrin-host")
    loading_bss.update(before_closing)
    closing_bss.update(after_closing)
alignments = bss_alignments(sys.argv[2])
write_bss(work + "/KadrinLoadBss.ld", "read or written from the module's first instruction until\n"
          "   a host closes its instance", loading_bss, alignments)
write_bss(work + "/KadrinUnloadBss.ld", "that only closing an instance and unloading read or write",
          {name: size for name, size in closing_bss.items() if name not in loading_bss}, alignments)
loading, closing = set(), set()
module = sys.argv[2] + "/Kadrin.vst3/Contents/x86_64-linux/Kadrin.so"
for path in glob.glob(work + "/*.out.1"):
    loading |= sections_of(with_interface_thunks(ran_functions(path), module))
    closing |= sections_of(with_interface_thunks(ran_functions(path[: -len(".1")]), module))
steady = steady_sections(work)
write(work + "/KadrinBlockCode.ld", "a host's\n   steady blocks run, in the order they first run "
      "in them, each on a 64-byte line of its own", steady, 64)
write(work + "/KadrinLoadCode.ld", "a host's\n   load, first instance and first blocks run besides "
      "those of its steady blocks", sorted(loading - set(steady)))
write(work + "/KadrinUnloadCode.ld", "only closing an\n   instance and unloading run", sorted(closing - loading - set(steady)))
PY
mv "$work/KadrinBlockCode.ld" "$work/KadrinLoadCode.ld" "$work/KadrinUnloadCode.ld" "$work/KadrinLoadBss.ld" \
  "$work/KadrinUnloadBss.ld" cmake/
echo "$(grep -c '\*(' cmake/KadrinBlockCode.ld) sections listed in cmake/KadrinBlockCode.ld," \
  "$(grep -c '^\*(' cmake/KadrinLoadCode.ld) in cmake/KadrinLoadCode.ld," \
  "$(grep -c '^\*(' cmake/KadrinUnloadCode.ld) in cmake/KadrinUnloadCode.ld," \
  "$(grep -c '^\*(' cmake/KadrinLoadBss.ld) in cmake/KadrinLoadBss.ld," \
  "$(grep -c '^\*(' cmake/KadrinUnloadBss.ld) in cmake/KadrinUnloadBss.ld"
