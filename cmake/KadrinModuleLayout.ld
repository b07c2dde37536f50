/* Where the module's writable data lies, added to the linker's own script (INSERT keeps the rest
   of it): .dynamic alone on a page that ends the first writable segment, 32 empty pages before it.

   Loading copies every page the relocations write (vtables, .got, .data). A page first touched
   by a write is copied at once; a page that was mapped read-only first is copied on a
   write-protect fault that also flushes its TLB entry, which traps on a virtual machine. The
   loader reads .dynamic before it relocates, and a read fault maps up to 16 cached pages around
   it read-only. Here the loader's first touch of the .dynamic page is the write that clears the
   rest of the segment's last page (the NOBITS section after .dynamic), so nothing of the
   writable segments is read before it is written.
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
} INSERT AFTER .dynamic;

/* The code that loading and processing never run, set apart from the rest: the interface's
   own code (the interface libraries' plain .text, not the inline and template functions they
   may share with the audio side, nor the file dialogs' settings, which start-up reads) and
   every function's cold part. What stays in .text is the code a host's first load, instance
   and block run, under half of the whole; the module maps it in one call when it starts (see
   Platform/ModuleLoadPages.cpp) instead of taking a page fault per 16 pages of it, each of
   which traps on a virtual machine.
   The interface's embedded files (its mark-up, artwork and fonts) are set apart from the
   read-only data the same way; what stays in .rodata (constants, tables, strings and the
   embedded files the audio side reads) is mapped at once too. */
SECTIONS
{
  kadrin_late_code :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *(.text.exit .text.exit.*)
    *libkadrin_ui.a:*(EXCLUDE_FILE(*libkadrin_ui.a:CFileDialog.cpp.o) .text)
    *libkadrin_editor.a:*(.text)
    *libkadrin_x11.a:*(.text)
    *libkadrin_vst_editor.a:*(.text)
    *libkadrin_lv2_editor.a:*(.text)
    *libkadrin_clap_editor.a:*(.text)
    PROVIDE_HIDDEN(__kadrin_late_code_end = .);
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
