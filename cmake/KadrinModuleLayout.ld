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
