# The decoder of the packed form (pack/pack.hpp) for the 386, in place only, for the DOS
# program's start-up: the results of pack::unpack (pack/unpack.cpp, the reference) where the
# packed bytes lie inside the output's buffer, in fewer instructions a token.
#
#   std::uint64_t pack_unpack_386(const std::uint8_t* packed, std::uint32_t packed_size,
#                                 std::uint8_t* out, std::uint32_t capacity)
#
# returns the status (pack::Status) in EAX and the bytes written in EDX. Packed bytes that do
# not lie inside out[0, capacity) are refused as pack::Status::overlap.
#
# Checks: every match and literal run is checked against the unread packed bytes before it is
# written (which in place also keeps it inside the buffer), and a match's offset against the
# start of the output. A field is read before its bytes are checked; a stream cut inside a
# token is found when its match or literals are checked, after reading at most 10 bytes past
# the end of the packed data (bytes inside the buffer or above it; nothing is written there).
#
# Assembled as 16-bit code for the DOS program (32-bit registers and addresses through the
# operand- and address-size prefixes, string instructions with addr32) and as 32-bit code with
# --defsym PACK_CODE32=1 for the tests that compare it with the reference. Calling convention
# of the compiled code: 32-bit arguments on the stack, EBX, ESI, EDI, EBP kept, direction flag
# clear.
#
# Registers: ESI packed bytes, EDI output, EBX the last offset, EBP the one before, EDX the
# token, ECX counts; (%esp) the output's start, 4(%esp) the end of the packed bytes.

    .ifdef PACK_CODE32
    .code32
    .else
    .code16
    .endif

    .macro string op:vararg
    .ifdef PACK_CODE32
    \op
    .else
    addr32 \op
    .endif
    .endm

    # A jump through the handler table by EAX, and the table's entries: near offsets in the
    # 16-bit program, 32-bit ones in the tests.
    .macro dispatch
    .ifdef PACK_CODE32
    jmpl *handlers(,%eax,4)
    .else
    jmpw *handlers(,%eax,2)
    .endif
    .endm
    # The next token: its byte in EDX, its handler's index (the top four bits) in EAX.
    .macro fetch
    movzbl (%esi), %edx
    incl %esi
    movl %edx, %eax
    shrl $4, %eax
    dispatch
    .endm
    .macro handler labels:vararg
    .ifdef PACK_CODE32
    .long \labels
    .else
    .word \labels
    .endif
    .endm

    .section .note.GNU-stack, "", @progbits
    .section .text.pack_unpack_386, "ax"
    .globl pack_unpack_386
pack_unpack_386:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %esi
    movl 24(%esp), %eax
    addl %esi, %eax
    movl 28(%esp), %edi
    movl 32(%esp), %edx
    addl %edi, %edx
    cmpl %edi, %esi
    jb not_in_place
    cmpl %edx, %eax
    ja not_in_place
    pushl %eax
    pushl %edi
    movl $1, %ebx
    movl $1, %ebp

next:
    fetch
near_offset:
    # EAX holds the handler's index here, below 256: LODSB leaves the offset byte in it.
    movl %ebx, %ebp
    string lodsb
    leal 1(%eax), %ebx
length:
    andl $15, %edx
    jz length_extension
    leal 1(%edx), %ecx
match:
    cmpl 4(%esp), %esi
    ja truncated
    leal (%edi,%ecx), %eax
    cmpl %esi, %eax
    ja overlap
    cmpl $4, %ebx
    jb short_period
    # Four bytes or more back: an odd byte, an odd word, then 32-bit moves, each reading
    # bytes already written.
    movl %esi, %eax
    movl %edi, %esi
    subl %ebx, %esi
    jb bad_offset
    cmpl (%esp), %esi
    jb bad_offset
    shrl $1, %ecx
    jnc 1f
    string movsb
1:  shrl $1, %ecx
    jnc 2f
    string movsw
2:  string rep movsl
    movl %eax, %esi
    fetch

short_period:
    movl %edi, %eax
    subl (%esp), %eax
    cmpl %ebx, %eax
    jb bad_offset
    cmpl $1, %ebx
    jne period_2_3
    # A run: 32-bit stores of the byte four times over.
    movzbl -1(%edi), %eax
    imull $0x01010101, %eax, %eax
    movl %ecx, %edx
    shrl $2, %ecx
    andl $3, %edx
    string rep stosl
    movl %edx, %ecx
    string rep stosb
    fetch
period_2_3:
    movl %esi, %eax
    movl %edi, %esi
    subl %ebx, %esi
    string rep movsb
    movl %eax, %esi
    fetch

    # Tokens with literals: the count's copy, then the offset as the kind says.
    .irp kind, near_offset, far_offset, length, swap_offsets
one_literal_\kind:
    cmpl 4(%esp), %esi
    jae truncated
    string movsb
    jmp \kind
two_literals_\kind:
    leal 2(%esi), %ecx
    cmpl 4(%esp), %ecx
    ja truncated
    string movsb
    string movsb
    jmp \kind
    .endr
literal_extension:
    movzbl (%esi), %ecx
    incl %esi
    cmpb $255, %cl
    je literal_count_24
    addl $3, %ecx
    jmp long_literals
literal_count_24:
    movl (%esi), %ecx
    andl $0xFFFFFF, %ecx
    addl $3, %esi
long_literals:
    leal (%esi,%ecx), %eax
    cmpl 4(%esp), %eax
    ja truncated
    movl %ecx, %eax
    shrl $2, %ecx
    string rep movsl
    movl %eax, %ecx
    andl $3, %ecx
    string rep movsb
    # The offset as the kind says; kind 2 after literals is the last offset.
    movl %edx, %eax
    shrl $4, %eax
    andl $3, %eax
    cmpb $2, %al
    je length
    dispatch

swap_offsets:
    xchgl %ebx, %ebp
    jmp length
middle_offset:
    movl %ebx, %ebp
    string lodsb
    leal 257(%eax), %ebx
    jmp length
far_offset:
    movl %ebx, %ebp
    movzwl (%esi), %ebx
    addl $2, %esi
    testl %ebx, %ebx
    jnz length
    # The end mark: the packed bytes must end right after it.
    cmpl 4(%esp), %esi
    ja truncated
    jb trailing
    xorl %eax, %eax
    jmp done

length_extension:
    movzbl (%esi), %ecx
    incl %esi
    cmpb $255, %cl
    je length_24
    addl $17, %ecx
    jmp match
length_24:
    movl (%esi), %ecx
    andl $0xFFFFFF, %ecx
    addl $3, %esi
    jmp match

truncated:
    movl $1, %eax
    jmp done
bad_offset:
    movl $2, %eax
    jmp done
overlap:
    movl $4, %eax
    jmp done
trailing:
    movl $5, %eax
done:
    movl %edi, %edx
    subl (%esp), %edx
    addl $8, %esp
    jmp leave
not_in_place:
    movl $4, %eax
    xorl %edx, %edx
leave:
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

# The token's top four bits: the literal count's field and the offset's kind.
    .section .data.rel.ro.pack_unpack_386, "aw"
    .balign 4
handlers:
    handler near_offset, far_offset, middle_offset, swap_offsets
    handler one_literal_near_offset, one_literal_far_offset, one_literal_length
    handler one_literal_swap_offsets
    handler two_literals_near_offset, two_literals_far_offset, two_literals_length
    handler two_literals_swap_offsets
    handler literal_extension, literal_extension, literal_extension, literal_extension
