/* The DOS program as an MZ EXE, written by the linker: a 32-byte header, then the load module
 * whose offsets are the program's near addresses (CS = DS = SS = its load segment).
 *
 *   0                  code, read-only data, data        the near part, in the file
 *   __bss_start        near BSS, tick stack, main stack  the near part, zeroed, < 64 KB
 *   __image_start      the data set (marker room, record) unpacked there at start-up
 *   __farbss_start     the work areas                    zeroed
 *   __boot_stack_...   the stack of start-up             256 bytes
 *
 * In the file the near part's data is followed by start-up's unpacking code and the stored
 * image: the marker, then the data set packed (machine/program_layout.hpp), to the end of the
 * load module. Start-up moves the
 * packed bytes up to end dos_unpack_margin bytes past the record, inside the work areas, and
 * unpacks them in place. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

header_size = 32;
tick_stack_size = 1024;
main_stack_size = 6144;

SECTIONS
{
  .text 0 : AT(header_size) {
    *(.text.start)
    *(EXCLUDE_FILE(*unpack_386.s.o) .text EXCLUDE_FILE(*unpack_386.s.o) .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    . = ALIGN(16);
  }
  __image_load_start = .;
  /* Start-up's own code (the unpacking), in the file behind the data and, at run time, where
   * the near BSS will be: zeroed once it has run. */
  .startup . : AT(LOADADDR(.data) + SIZEOF(.data)) {
    *(.startup_only)
    *unpack_386.s.o(.text .text.*)
  }
  .startup_data . : AT(LOADADDR(.startup) + SIZEOF(.startup)) { *(.startup_data) }
  __startup_end = .;
  .bss __image_load_start (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    . += tick_stack_size;
    __tick_stack_top = .;
    . += main_stack_size;
    __stack_top = .;
    __bss_end = .;
  }
  __near_end = .;
  .image (NOLOAD) : {
    __image_start = .;
    _ZN5intro14embedded_imageE = .;
    . += 16 + 102665;
    __image_end = .;
  }
  __record_start = __image_start + 16;
  .farbss (NOLOAD) : ALIGN(16) {
    __farbss_start = .;
    *(.farbss)
    . = ALIGN(16);
    __farbss_end = .;
    . += 256;
    __boot_stack_top = .;
  }
  __memory_end = .;
  /* The stored image: in the file only, reached through its load address. */
  .image_store 0xE0000 : AT(LOADADDR(.startup_data) + SIZEOF(.startup_data)) {
    KEEP(*(.image.marker))
    __stored_image = .;
    KEEP(*(.image.data))
  }
  __stored_image_offset = __startup_end + 16;
  __load_end = LOADADDR(.image_store) + SIZEOF(.image_store);

  /* The MZ header: pages of 512 bytes, paragraphs of 16; no relocations. Start-up runs on
   * its own stack at the top, since the near stacks overlap the image until it has moved. */
  __file_size = __load_end;
  .header 0xF0000 : AT(0) {
    SHORT(0x5A4D)
    SHORT(__file_size % 512)
    SHORT((__file_size + 511) / 512)
    SHORT(0)
    SHORT(header_size / 16)
    SHORT((__memory_end - (__file_size - header_size) + 15) / 16)
    SHORT((__memory_end - (__file_size - header_size) + 15) / 16)
    SHORT(__farbss_end / 16)
    SHORT(__boot_stack_top - __farbss_end)
    SHORT(0)
    SHORT(_start)
    SHORT(0)
    SHORT(0x1C)
    SHORT(0)
    LONG(0)
  }

  /* Sections the linker makes for dynamic linking, all empty in this static program. */
  .got : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) }
  ASSERT(SIZEOF(.got) == 0, "the program needs a global offset table")
  /DISCARD/ : { *(.rel.*) *(.note.GNU-stack) }
  /DISCARD/ : { *(.comment) *(.note.GNU-stack) *(.note.gnu.property) *(.eh_frame) }
}

ASSERT(__near_end <= 0x10000, "the code, near data and stacks exceed 64 KB")
ASSERT(SIZEOF(.image) == 16 + 102665, "the image is not the marker and 102665 bytes")
ASSERT(__startup_end <= __near_end, "start-up's code does not fit where the near BSS will be")
ASSERT(__farbss_end - __image_end >= 1024, "the work areas have no room to unpack the data set in place")
ASSERT(__stored_image == 0xE0010, "the stored image does not follow its marker")
ASSERT(_start == 0, "start-up is not at the start of the load module")
