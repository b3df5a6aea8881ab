/* The DOS program as an MZ EXE, written by the linker: a 32-byte header, then the load module
 * whose offsets are the program's near addresses (CS = DS = SS = its load segment).
 *
 *   0                  unreal mode, its GDT, exit line   the resident part, in the file
 *   __stacks_start     tick stack, main stack            in the file: start-up's stub
 *   __near_code_start  code, read-only data, data        in the file: the near store
 *   __bss_start        near BSS                          zeroed, < 64 KB with the above
 *   __image_start      the data set (marker room, record) unpacked there at start-up
 *   __farbss_start     the work areas                    zeroed
 *   __boot_stack_...   the stack of start-up             256 bytes
 *
 * In the file, behind the resident part (whose exit line the tools patch in place) and the
 * stub, the near store: the size of the near part's code and data, then their bytes, which the
 * build (marquee_pack_program, targets/program.hpp) replaces with their packed size and packed
 * bytes; then the stored image: the marker, then the data set packed
 * (machine/program_layout.hpp), to the end of the load module. Start-up (start.s) moves each
 * packed stream up to end dos_unpack_margin bytes past its place and unpacks it in place. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

header_size = 32;
tick_stack_size = 512;
main_stack_size = 2560;

SECTIONS
{
  /* The resident part, stored as it runs: unreal mode's code and descriptor table, which the
   * stub and the program both use, and the exit line, which the tools patch in place. */
  .resident 0 : AT(header_size) { *(.text.resident) }
  .resident_data : AT(ADDR(.resident_data) + header_size) {
    __exit_line_start = .;
    *(.rodata._ZN5intro16stored_exit_lineE)
    __exit_line_end = .;
    *(.data.resident)
  }
  __exit_line_size = __exit_line_end - __exit_line_start;
  /* Start-up's stub and the decoder: run once from where DOS loads them, then the stacks. */
  .stub ALIGN(16) : AT(ADDR(.stub) + header_size) {
    *(.text.stub)
    *unpack_386.s.o(.text .text.*)
  }
  .stub_data : AT(ADDR(.stub_data) + header_size) {
    *unpack_386.s.o(.data.rel.ro.*)
    *(.stub_data)
  }
  /* The decoder's tables, which it makes at each call: room behind the stub, not in the file. */
  .stub_bss (NOLOAD) : { *unpack_386.s.o(.bss .bss.*) }
  __stub_end = .;
  __stacks_start = ADDR(.stub);
  __tick_stack_top = __stacks_start + tick_stack_size;
  __stack_top = __tick_stack_top + main_stack_size;
  __stacks_end = __stack_top;
  .near_store 0xD0000 : AT(LOADADDR(.stub_data) + SIZEOF(.stub_data)) {
    LONG(__near_code_size)
  }
  __near_store = LOADADDR(.near_store) - header_size;
  .text __stacks_end : AT(LOADADDR(.near_store) + SIZEOF(.near_store)) {
    __near_code_start = .;
    *(.text.start)
    *(.text .text.*)
  }
  /* Each at the same distance from its load address as the code, so that the near store holds
   * the near part's bytes as they lie in memory. */
  .rodata : AT(LOADADDR(.text) + ADDR(.rodata) - ADDR(.text)) { *(.rodata .rodata.*) }
  .data : AT(LOADADDR(.text) + ADDR(.data) - ADDR(.text)) {
    *(.data .data.*)
    . = ALIGN(16);
  }
  __near_code_end = .;
  __near_code_size = __near_code_end - __near_code_start;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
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
  .image_store 0xE0000 : AT(LOADADDR(.data) + SIZEOF(.data)) {
    KEEP(*(.image.marker))
    __stored_image = .;
    KEEP(*(.image.data))
  }
  __load_end = LOADADDR(.image_store) + SIZEOF(.image_store);

  /* The MZ header: pages of 512 bytes, paragraphs of 16; no relocations. Start-up runs on
   * its own stack at the top, since the near stacks are where the stub runs. */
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
    /* Where the near store lies in the file, for marquee_pack_program. */
    LONG(LOADADDR(.near_store))
  }

  /* Sections the linker makes for dynamic linking, all empty in this static program. */
  .got : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) }
  ASSERT(SIZEOF(.got) == 0, "the program needs a global offset table")
  /DISCARD/ : { *(.rel.*) *(.note.GNU-stack) }
  /DISCARD/ : { *(.comment) *(.note.GNU-stack) *(.note.gnu.property) *(.eh_frame) }
}

ASSERT(__near_end <= 0x10000, "the code, near data and stacks exceed 64 KB")
ASSERT(SIZEOF(.image) == 16 + 102665, "the image is not the marker and 102665 bytes")
ASSERT(__stub_end <= __stacks_end, "start-up's stub does not fit where the stacks will be")
ASSERT(LOADADDR(.data) - ADDR(.data) == LOADADDR(.text) - ADDR(.text), "the near store is not the near part's bytes")
ASSERT(__exit_line_size == 64 || __exit_line_size == 0, "the exit line is not in its own place")
ASSERT(__farbss_end - __image_end >= 1024, "the work areas have no room to unpack the data set in place")
ASSERT(__stored_image == 0xE0010, "the stored image does not follow its marker")
ASSERT(_start == ADDR(.stub), "start-up does not begin with the stub")
