/* Where the module's writable data lies, added to the linker's own script (INSERT keeps the rest
   of it): .dynamic and the offset table (.got) share a page that ends the first writable segment,
   32 empty pages before it.

   Loading copies every page the relocations write (vtables, .dynamic, .got, .data). A page first
   touched by a write is copied at once; a page that was mapped read-only first is copied on a
   write-protect fault that also flushes its TLB entry, which traps on a virtual machine. The
   loader reads .dynamic before it relocates, and a read fault maps up to 16 cached pages around
   it read-only. Here the loader's first touch of the .dynamic page is the write that clears the
   rest of the segment's last page (the NOBITS section after .got), so nothing of the writable
   segments is read before it is written; the offset table's relocations then write the page that
   was copied for .dynamic.
   After relocating, the loader makes the relocated part read-only (RELRO); the kernel flushes a
   range of up to 33 pages page by page, a larger one at once. The empty pages, never touched,
   make the range larger than that. */
SECTIONS
{
  .kadrin.before.dynamic : { BYTE(0); . = ALIGN(0x1000); . += 0x20000; }
} INSERT BEFORE .dynamic;
SECTIONS
{
  .kadrin.after.dynamic : { . = ALIGN(0x1000); }
} INSERT AFTER .got;

/* The code of the module in four parts, in this order:
   - kadrin_load_code: the functions that a host's load, first instance and first blocks run, in
     any of the three forms, listed in KadrinBlockCode.ld and KadrinLoadCode.ld (written by
     Tools/module-layout/list-load-code.sh; each function has a section of its own). Those a
     steady block runs come first, in the order blocks run them, so that a block reaches few lines
     and pages of code whatever its functions are called; they start on a page and each starts a
     64-byte line, so that where a block's code falls in its lines and pages does not move with
     the size of the PLT, of the static initialisers or of any other function: a block's time
     hangs on that, not only on its instructions. The others follow by name. The module maps
     this part in one call when it starts (see Platform/ModuleLoadPages.cpp): loading reaches
     a few dense pages of code, not pages spread over all of it, each of which costs a page fault
     or at least a TLB fill that traps on a virtual machine. The static initialisers belong here
     wherever they come from, and so does the C runtime's own code that runs before them (its
     first page fault then maps it with the first pages of this part);
   - kadrin_unload_code: what only closing an instance and unloading run, listed in
     KadrinUnloadCode.ld (by the same script), not mapped ahead: unloading faults in a few dense
     pages of it;
   - kadrin_late_code: what loading and processing never run: the interface's own code (all code
     of the interface libraries) and every function's cold part;
   - .text: everything else, faulted in when it is first run.
   A section is placed by the first rule that names it: the listed functions join the load code
   even when they come from the interface libraries.
   The interface's embedded files (its mark-up, artwork and fonts) are set apart from the
   read-only data the same way; what stays in .rodata (constants, tables, strings and the
   embedded files the audio side reads) is mapped at once too. */
SECTIONS
{
  kadrin_load_code :
  {
    PROVIDE_HIDDEN(__kadrin_load_code_start = .);
    . = ALIGN(0x1000);
    INCLUDE KadrinBlockCode.ld
    *crtbeginS.o(.text .text.*)
    *(.text.startup .text.startup.*)
    INCLUDE KadrinLoadCode.ld
    PROVIDE_HIDDEN(__kadrin_load_code_end = .);
  }
  kadrin_unload_code :
  {
    INCLUDE KadrinUnloadCode.ld
  }
  kadrin_late_code :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *(.text.exit .text.exit.*)
    *libkadrin_ui.a:*(.text .text.*)
    *libkadrin_editor.a:*(.text .text.*)
    *libkadrin_x11.a:*(.text .text.*)
    *libkadrin_vst_editor.a:*(.text .text.*)
    *libkadrin_lv2_editor.a:*(.text .text.*)
    *libkadrin_clap_editor.a:*(.text .text.*)
  }
} INSERT BEFORE .text;
SECTIONS
{
  . = ALIGN(CONSTANT(MAXPAGESIZE));
  kadrin_late_data :
  {
    *(.rodata.kadrin_resource__________Gfx_*)
    *(.rodata.kadrin_resource_UserInterface_xml_*)
    PROVIDE_HIDDEN(__kadrin_late_data_end = .);
  }
} INSERT BEFORE .rodata;
SECTIONS
{
  PROVIDE_HIDDEN(__kadrin_rodata_end = .);
} INSERT AFTER .rodata;

/* The zero-filled variables the module's code reads or writes from its load until a host closes an
   instance, listed in KadrinLoadBss.ld (by the same script), come first after .data: the small
   variables loading writes lie together on as few pages as they fill, not among those only an
   editor uses. Those only closing an instance and unloading touch, listed in KadrinUnloadBss.ld,
   follow them, so that they take no room on those pages. */
SECTIONS
{
  kadrin_load_bss (NOLOAD) :
  {
    INCLUDE KadrinLoadBss.ld
  }
  kadrin_unload_bss (NOLOAD) :
  {
    INCLUDE KadrinUnloadBss.ld
  }
} INSERT BEFORE .bss;

/* The block pools' per-thread caches and their fallback storage (together 278 KB of zeros, of
   which loading writes nothing) come after every other zero-filled variable, also those a list
   that lags behind the code leaves in .bss. */
SECTIONS
{
  kadrin_large_bss (NOLOAD) :
  {
    *(.bss._ZN3qen12_GLOBAL__N_112ThreadCachesE .bss._ZN3qen12_GLOBAL__N_119FallbackPoolStorageE)
  }
} INSERT AFTER .bss;
