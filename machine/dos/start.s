# Start-up, unreal mode, software interrupts and the tick trampoline of the DOS program.
#
# The program runs in real mode with CS = DS = ES = SS = its load segment and every near
# pointer an offset from it. Its code, near data and stacks lie below 64 KB; the data set and
# the work areas lie above, reached through 32-bit offsets once DS, ES, FS and GS carry 4 GB
# limits (unreal mode). FS has base 0 and reaches any linear address.
#
# Memory at load (file order)       after start-up
#   resident part: unreal mode,     the same
#     its GDT, the exit line
#   start-up stub, decoder          stacks (tick, main)
#   near part packed                near part: code, data, near BSS
#   stored image: marker, packed    image (unpacked above the near BSS)
#                                   far BSS (zeroed), start-up stack
#
# The stub runs first, from where DOS loaded it: today's checks (a 386, real mode, a VGA),
# then unreal mode, then it moves both packed streams up to end dos_unpack_margin (1024)
# bytes past their places and unpacks them in place (machine/program_layout.hpp) and jumps to
# the unpacked start-up. A stream that does not unpack
# ends the program with a message, as the refusals do.

    .code16
    .section .note.GNU-stack, "", @progbits

    .section .text.stub, "ax"
    .globl _start
_start:
    # This part runs on any x86: 16-bit registers, no register-based addressing.
    movw %cs, %ax
    movw %ax, %ds
    # An 8086 keeps FLAGS bits 12..15 set; a 286 in real mode keeps them clear. The test writes
    # FLAGS whole, so the flags DOS started the program with (interrupts enabled) come back
    # after it.
    pushfw
    pushfw
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je no_386
    movw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    testw $0x7000, %ax
    jz no_386
    popfw
    # Protection enabled here means virtual-8086 mode under a memory manager, where the
    # switch to unreal mode is not allowed.
    smsww %ax
    testb $1, %al
    jnz in_v86
    # A VGA BIOS answers the display-combination call with AL = 1Ah and the active display in
    # BL: 08h a VGA with a colour monitor, 07h with a monochrome one. The BIOS of an EGA, CGA,
    # MDA, Hercules card, PCjr or Tandy does not know the call; an MCGA answers 0Bh or 0Ch.
    movw $0x1A00, %ax
    int $0x10
    movw %cs, %dx
    movw %dx, %ds
    cmpb $0x1A, %al
    jne no_vga
    cmpb $0x08, %bl
    je 1f
    cmpb $0x07, %bl
    jne no_vga
1:

    cld
    call enter_unreal
    movzwl %sp, %esp
    # The near part's store: its packed size, the packed bytes; then the marker and the
    # image's store: its packed size, the record's CRC-32 (for the tools), the packed bytes.
    movl $__near_store, %esi
    movl (%esi), %ecx
    cmpl $__near_code_size + 1024, %ecx
    ja damaged
    leal 4 + 16(%esi,%ecx), %esi
    movl (%esi), %ecx
    cmpl $102665 + 1024, %ecx
    ja damaged
    addl $8, %esi
    movl $__record_start + 102665 + 1024, %edi
    call move_up
    pushl %ecx
    pushl %edi
    movl $__near_store, %esi
    movl (%esi), %ecx
    addl $4, %esi
    movl $__near_code_end + 1024, %edi
    call move_up
    movl $__near_code_start, %eax
    movl $__near_code_size, %edx
    call unpack
    popl %edi
    popl %ecx
    movl $__record_start, %eax
    movl $102665, %edx
    call unpack
    jmp start_unpacked

no_386:
    movw $message_386, %dx
    jmp refuse
in_v86:
    movw $message_v86, %dx
    jmp refuse
damaged:
    movw $message_damaged, %dx
    jmp refuse
no_vga:
    movw $message_vga, %dx
refuse:
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21


# Moves ECX bytes at ESI up to end at EDI, backwards as the two places may overlap (32-bit
# moves from the top, then the odd bytes at the bottom); EDI becomes the moved bytes' start,
# ECX is kept.
move_up:
    subl %ecx, %edi
    pushl %edi
    pushl %ecx
    leal -4(%esi,%ecx), %esi
    leal -4(%edi,%ecx), %edi
    std
    shrl $2, %ecx
    addr32 rep movsl
    addl $3, %esi
    addl $3, %edi
    movl (%esp), %ecx
    andl $3, %ecx
    addr32 rep movsb
    cld
    popl %ecx
    popl %edi
    retw

# Unpacks the ECX packed bytes at EDI in place into the EDX bytes at EAX, with the margin
# behind them: pack_unpack_386(packed, packed size, out, size + margin) returns the status in
# EAX and the bytes written in EDX. Anything but EDX bytes and status ok ends the program.
unpack:
    pushl %edx
    leal 1024(%edx), %edx
    pushl %edx
    pushl %eax
    pushl %ecx
    pushl %edi
    calll pack_unpack_386
    addl $16, %esp
    popl %ecx
    testl %eax, %eax
    jnz damaged
    cmpl %ecx, %edx
    jne damaged
    retw

    .section .stub_data, "aw"
message_damaged:
    .ascii "This program is damaged: it does not unpack.\r\n$"
message_386:
    .ascii "This program needs a 386 or later.\r\n$"
message_v86:
    .ascii "This program needs real mode: start DOS without a memory manager (EMM386).\r\n$"
message_vga:
    .ascii "This program needs a VGA.\r\n$"

    .section .text.start, "ax"
# The unpacked start-up, on the start-up stack: the stacks (where the stub was), the near BSS
# and the far BSS to zero (each a multiple of 16 bytes), then the main stack and the program.
start_unpacked:
    xorl %eax, %eax
    movl $__stacks_start, %edi
    movl $__stacks_end, %ecx
    subl %edi, %ecx
    shrl $2, %ecx
    addr32 rep stosl
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    shrl $2, %ecx
    addr32 rep stosl
    movl $__farbss_start, %edi
    movl $__farbss_end, %ecx
    subl %edi, %ecx
    shrl $2, %ecx
    addr32 rep stosl
    movw %cs, %ax
    movw %ax, %ss
    movl $__stack_top, %esp
    calll dos_main
1:  hlt
    jmp 1b

    .section .text.resident, "ax"
# Loads DS, ES, FS and GS with 4 GB limits, then gives DS and ES the program's segment back and
# FS and GS base 0. Keeps the interrupt flag and every general register but the flags. Stored
# plain at the start of the load module, where it runs: the stub and the program both call it.
    .globl enter_unreal
enter_unreal:
    pushfw
    pushl %eax
    pushl %ebx
    cli
    movw %cs, %ax
    movw %ax, %ds
    movzwl %ax, %ebx
    shll $4, %ebx
    addl $gdt, %ebx
    movl %ebx, gdtr + 2
    lgdtl gdtr
    movl %cr0, %eax
    orb $1, %al
    movl %eax, %cr0
    jmp 1f
1:  movw $8, %bx
    movw %bx, %ds
    movw %bx, %es
    movw %bx, %fs
    movw %bx, %gs
    andb $0xFE, %al
    movl %eax, %cr0
    jmp 2f
2:  movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    xorw %ax, %ax
    movw %ax, %fs
    movw %ax, %gs
    popl %ebx
    popl %eax
    popfw
    retw

    .section .data.resident, "aw"
    .balign 8
# A null descriptor, then a data segment: base 0, limit 4 GB (page granular), read/write.
gdt:
    .quad 0
    .word 0xFFFF, 0x0000
    .byte 0x00, 0x92, 0xCF, 0x00
gdtr:
    .word 15
    .long 0

# Calls from the compiled code follow its convention: 32-bit return address and arguments,
# EBX, ESI, EDI, EBP kept; DS = ES = SS = the program, direction flag clear.

    .section .text.interrupt, "ax"
# void dos_interrupt(std::uint32_t vector, machine::Registers* registers)
# INT n as PUSHF + CLI + far call through the vector table, with every field of Registers in
# and out. The interrupt flag comes back as the caller had it: a service that returns with
# RETF 2 keeps its own flags, which may have interrupts disabled, and the intro's code expects
# a service call to leave the flag alone. Register offsets: ax 0, bx 2, cx 4, dx 6, si 8, di 10, bp 12, ds 14, es 16,
# zero_flag 18 (checked in dos_bus.cpp).
    .globl dos_interrupt
dos_interrupt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushfw
    popw caller_flags
    movl 20(%esp), %eax
    movzbl %al, %eax
    movl %fs:(,%eax,4), %eax
    movl %eax, far_target
    movl 24(%esp), %esi
    movl %esi, registers_at
    movw 2(%esi), %bx
    movw 4(%esi), %cx
    movw 6(%esi), %dx
    movw 10(%esi), %di
    movw 12(%esi), %bp
    movw 16(%esi), %es
    movw 0(%esi), %ax
    pushw 14(%esi)
    movw 8(%esi), %si
    popw %ds
    pushfw
    cli
    lcallw *%cs:far_target
    pushfw
    pushw %ds
    pushw %si
    pushw %cs
    popw %ds
    movl registers_at, %esi
    popw 8(%esi)
    popw 14(%esi)
    movw %ax, 0(%esi)
    movw %bx, 2(%esi)
    movw %cx, 4(%esi)
    movw %dx, 6(%esi)
    movw %di, 10(%esi)
    movw %bp, 12(%esi)
    movw %es, 16(%esi)
    popw %ax
    shrw $6, %ax
    andb $1, %al
    movb %al, 18(%esi)
    # A service may leave the high half of ESP, the direction flag and the segment limits
    # changed.
    movzwl %sp, %esp
    cld
    testw $0x0200, caller_flags
    jz 1f
    sti
    jmp 2f
1:  cli
2:  call enter_unreal
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .section .text.tick, "ax"
# The interrupt vector entry of the tick handler: every register and segment saved on the
# interrupted stack, DS = ES = SS = the program on a stack of its own, the handler called once
# at a time (a tick that comes while it runs is dropped), then IRET.
    .globl tick_entry
tick_entry:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    cmpb $0, tick_busy
    jne 1f
    movb $1, tick_busy
    movw %ss, tick_saved_ss
    movl %esp, tick_saved_esp
    movw %ax, %ss
    movl $__tick_stack_top, %esp
    movw %ax, %es
    xorw %ax, %ax
    movw %ax, %fs
    movw %ax, %gs
    cld
    pushl tick_context
    calll *tick_handler
    movw tick_saved_ss, %ss
    movl tick_saved_esp, %esp
    movb $0, tick_busy
1:  popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    iretw

    .section .data.start, "aw"
far_target:
    .long 0
registers_at:
    .long 0
caller_flags:
    .word 0
tick_saved_esp:
    .long 0
tick_saved_ss:
    .word 0
tick_busy:
    .byte 0
    .balign 4
    .globl tick_handler, tick_context
tick_handler:
    .long 0
tick_context:
    .long 0
