#!/usr/bin/env python3
"""Reads a valgrind lackey instruction trace (valgrind -v -v --tool=lackey --trace-mem=yes) of a
host's run of the module on standard input and finds the module's blocks in it: each call the host
makes into the module's block function (see blocks_of), with the calls into the module that follow
it before the next one. Run by Tools/module-layout/list-load-code.sh.

  steady-blocks.py order MODULE FIRST PHASE_BLOCKS... > OUT
    Writes the functions the steady blocks run (the blocks from FIRST on, in phases of the given
    numbers of blocks), one "name phase" line each, in the order they first ran: the functions
    that ran in at least half of the blocks of a phase come in the order of the first phase they
    ran so in (its number) and of their first run in it, the others ("rare") after them.
  steady-blocks.py span MODULE FIRST PHASE_BLOCKS...
    Prints, for each phase, the median number of distinct 64-byte lines and 4 KiB pages of the
    module's code a block of it ran, and those all its blocks ran together.
"""
import bisect, os, re, subprocess, sys


def functions_of(module):
    """The module's function symbols: sorted start addresses, and (start, end, name) at each."""
    listing = subprocess.run(["readelf", "-sW", module], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in listing.splitlines():
        p = line.split()
        if len(p) >= 8 and p[3] == "FUNC" and p[6] != "UND":
            start, size = int(p[1], 16), int(p[2], 0)
            # Of several names at one address (aliases), the shortest stands for them all.
            if start not in found or len(p[7]) < len(found[start][2]):
                found[start] = (start, start + max(size, 1), p[7])
    starts = sorted(found)
    return starts, [found[s] for s in starts]


def code_range(module):
    """The lowest and highest address of the module's executable sections."""
    listing = subprocess.run(["readelf", "-SW", module], capture_output=True, text=True, check=True).stdout
    lo, hi = None, 0
    for line in listing.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S+)", line)
        if m and "X" in m.group(4):
            address, size = int(m.group(2), 16), int(m.group(3), 16)
            lo = address if lo is None else min(lo, address)
            hi = max(hi, address + size)
    return lo, hi


def read_calls(module, stream):
    """Each call into the module seen in the trace: (entry function, its functions in the order
    they first ran, the 64-byte lines its instructions lay on)."""
    starts, functions = functions_of(module)
    lo, hi = code_range(module)
    name = os.path.basename(module)
    bias, calls, inside = None, [], False
    expect_bias = False
    order, seen, lines = None, None, None
    current_function = None
    for line in stream:
        if line[0] != "I":
            if bias is None:
                # "Reading syms from FILE" then "svma S, avma A": the module lies A - S further.
                if "Reading syms from" in line:
                    expect_bias = line.rstrip().endswith("/" + name)
                elif expect_bias:
                    m = re.search(r"svma 0x([0-9a-f]+), avma 0x([0-9a-f]+)", line)
                    if m:
                        bias = int(m.group(2), 16) - int(m.group(1), 16)
                        expect_bias = False
            continue
        if bias is None:
            continue
        comma = line.index(",", 3)
        address = int(line[3:comma], 16) - bias
        if not lo <= address < hi:
            inside = False
            continue
        if not inside or current_function is None or not current_function[0] <= address < current_function[1]:
            i = bisect.bisect_right(starts, address) - 1
            current_function = functions[i] if i >= 0 and address < functions[i][1] else (address, address + 1, None)
            if not inside and current_function[0] == address and current_function[2]:
                order, seen, lines = [], set(), set()
                calls.append((current_function[2], order, lines))
            if order is not None and current_function[2] and current_function[2] not in seen:
                seen.add(current_function[2])
                order.append(current_function[2])
        inside = True
        if lines is not None:
            size = int(line[comma + 1:])
            lines.update(range(address >> 6, ((address + size - 1) >> 6) + 1))
    if bias is None:
        sys.exit("no load of %s in the trace (run valgrind with -v -v)" % module)
    return calls


def blocks_of(calls, least):
    """The host's blocks: the calls of the function entered at least least times whose last entry
    came latest (a load's calls, as for each parameter's description, end before the blocks do),
    each with the calls that follow it before the next."""
    counts, last = {}, {}
    for n, (entry, _, _) in enumerate(calls):
        counts[entry] = counts.get(entry, 0) + 1
        last[entry] = n
    often = [entry for entry in counts if counts[entry] >= least]
    if not often:
        sys.exit("no function of the module was entered %d times" % least)
    block_entry = max(often, key=last.get)
    blocks = []
    for entry, order, lines in calls:
        if entry == block_entry:
            blocks.append(([], set(), set()))
        if blocks:
            block_order, block_seen, block_lines = blocks[-1]
            for f in order:
                if f not in block_seen:
                    block_seen.add(f)
                    block_order.append(f)
            block_lines |= lines
    return block_entry, blocks


def phases_of(blocks, first, lengths):
    phases, at = [], first
    for n in lengths:
        phases.append(blocks[at:at + n])
        at += n
    if at > len(blocks):
        sys.exit("%d blocks in the trace, %d asked for" % (len(blocks), at))
    return phases


def main():
    mode, module, first, lengths = sys.argv[1], sys.argv[2], int(sys.argv[3]), [int(n) for n in sys.argv[4:]]
    entry, blocks = blocks_of(read_calls(module, sys.stdin), first + sum(lengths))
    phases = phases_of(blocks, first, lengths)
    if mode == "span":
        print("%s: %d blocks entered at %s" % (module, len(blocks), entry))
        for n, phase in enumerate(phases):
            lines = sorted(len(b[2]) for b in phase)
            pages = sorted(len({l >> 6 for l in b[2]}) for b in phase)
            every = set().union(*(b[2] for b in phase))
            print("phase %d: %d blocks, a block's lines %d (%d-%d), pages %d (%d-%d); all together %d lines, %d pages"
                  % (n, len(phase), lines[len(lines) // 2], lines[0], lines[-1], pages[len(pages) // 2], pages[0],
                     pages[-1], len(every), len({l >> 6 for l in every})))
        return
    ranked, position = {}, 0
    for n, phase in enumerate(phases):
        runs = {}
        for order, _, _ in phase:
            for f in order:
                runs[f] = runs.get(f, 0) + 1
        for order, _, _ in phase:
            for f in order:
                position += 1
                regular = 2 * runs[f] >= len(phase)
                key = (0 if regular else 1, n if regular else 0, position)
                if f not in ranked or key < ranked[f]:
                    ranked[f] = key
    for f in sorted(ranked, key=ranked.get):
        print(f, ranked[f][1] if ranked[f][0] == 0 else "rare")


if __name__ == "__main__":
    main()
