/* Layout of a .COM: one 64 KiB segment, loaded at offset 100h behind the PSP;
   code, data, zeroed data, then our stack. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

namefitProgramPrefix = 0;

SECTIONS
{
  . = 0x100;
  .text : { *(.startup) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  . = ALIGN(16);
  /* The deepest use measured is 818 bytes (Ctrl-C inside a DOS call under
     JemmEx); the rest is for the interrupt handlers that run on it. */
  . += 3072;
  __stack_top = .;
  __image_paragraphs = (. + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "no static constructors: nothing would run them")
ASSERT(__stack_top <= 0xFFF0, "code, data and stack must fit in one 64 KiB segment")
