# DUMP.COM: writes the 80x25 text screen (characters and attributes, 4000 bytes) to SCREEN.BIN
# in the current folder; return code 1 when DOS refuses the file. The screen is at B800:0000,
# or at B000:0000 where the BIOS data area names the monochrome CRT controller (port 3B4h).
    .code16
    .section .note.GNU-stack, "", @progbits
    .text
    .globl _start
_start:
    movw $name, %dx
    xorw %cx, %cx
    movb $0x3C, %ah
    int $0x21
    jc failed
    movw %ax, %bx
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movw $0xB800, %ax
    cmpw $0x3B4, 0x63
    jne 1f
    movw $0xB000, %ax
1:  movw %ax, %ds
    xorw %dx, %dx
    movw $4000, %cx
    movb $0x40, %ah
    int $0x21
    popw %ds
    jc failed
    movb $0x3E, %ah
    int $0x21
    movw $0x4C00, %ax
    int $0x21
failed:
    movw $0x4C01, %ax
    int $0x21
name:
    .asciz "SCREEN.BIN"
