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
    # The next token: its byte in EDX, its handler's index (the top four bits) in EAX. EAX holds
    # a value below 256 here, so that LODSB leaves the token in it.
    .macro fetch
    string lodsb
    movl %eax, %edx
    shrl $4, %eax
    dispatch
    .endm
    # A jump into the copies of a match of 2..16 bytes by EDX, the length less one.
    .macro copy_short
    .ifdef PACK_CODE32
    jmpl *copies(,%edx,4)
    .else
    jmpw *copies(,%edx,2)
    .endif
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
    xorl %eax, %eax

next:
    fetch
near_offset:
    movl %ebx, %ebp
    string lodsb
    leal 1(%eax), %ebx
length:
    andl $15, %edx
    jz length_extension
    # A match of EDX + 1 bytes (2..16).
    cmpl 4(%esp), %esi
    ja truncated
    leal 1(%edi,%edx), %ecx
    cmpl %esi, %ecx
    ja overlap
    cmpl $4, %ebx
    jb short_period_short
    # Four bytes or more back: moves that each read bytes already written.
    movl %edi, %ecx
    subl %ebx, %ecx
    jb bad_offset
    cmpl (%esp), %ecx
    jb bad_offset
    xchgl %ecx, %esi
    copy_short

    # The copies of 2..16 bytes by the length's remainder after fours, each followed by the
    # next token; ECX holds the packed bytes' place.
    .irp rest, 0, 1, 2, 3
    .irp fours, 3, 2, 1
copy_\rest\()_\fours:
    string movsl
    .endr
copy_\rest\()_0:
    .if \rest == 0
    string movsl
    .endif
    .if \rest >= 2
    string movsw
    .endif
    .if \rest == 1 || \rest == 3
    string movsb
    .endif
    movl %ecx, %esi
    fetch
    .endr

short_period_short:
    leal 1(%edx), %ecx
    # A match of ECX bytes one to three bytes back.
short_period:
    movl %edi, %edx
    subl (%esp), %edx
    cmpl %ebx, %edx
    jb bad_offset
    cmpl $3, %ebx
    je period_3
    # Runs and periods of two: 32-bit stores of the pattern, then a word and a byte of it.
    movzwl -2(%edi), %eax
    imull $0x00010001, %eax, %eax
    cmpl $1, %ebx
    jne 1f
    movzbl -1(%edi), %eax
    imull $0x01010101, %eax, %eax
1:  movl %ecx, %edx
    shrl $2, %ecx
    string rep stosl
    testb $2, %dl
    jz 2f
    string stosw
2:  testb $1, %dl
    jz 3f
    string stosb
3:  xorl %eax, %eax
    fetch
period_3:
    movl %esi, %edx
    movl %edi, %esi
    subl %ebx, %esi
    string rep movsb
    movl %edx, %esi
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
    string movsw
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
    jmp long_match
length_24:
    movl (%esi), %ecx
    andl $0xFFFFFF, %ecx
    addl $3, %esi
    # A match of ECX bytes (17 or more).
long_match:
    cmpl 4(%esp), %esi
    ja truncated
    leal (%edi,%ecx), %eax
    cmpl %esi, %eax
    ja overlap
    xorl %eax, %eax
    cmpl $4, %ebx
    jb short_period
    movl %esi, %edx
    movl %edi, %esi
    subl %ebx, %esi
    jb bad_offset
    cmpl (%esp), %esi
    jb bad_offset
    # An odd byte, an odd word, then 32-bit moves.
    shrl $1, %ecx
    jnc 1f
    string movsb
1:  shrl $1, %ecx
    jnc 2f
    string movsw
2:  string rep movsl
    movl %edx, %esi
    fetch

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

# The token's top four bits: the literal count's field and the offset's kind; the short
# copies by the match length less one.
    .section .data.rel.ro.pack_unpack_386, "aw"
    .balign 4
handlers:
    handler near_offset, far_offset, middle_offset, swap_offsets
    handler one_literal_near_offset, one_literal_far_offset, one_literal_length
    handler one_literal_swap_offsets
    handler two_literals_near_offset, two_literals_far_offset, two_literals_length
    handler two_literals_swap_offsets
    handler literal_extension, literal_extension, literal_extension, literal_extension
copies:
    handler length_extension, copy_2_0, copy_3_0, copy_0_0, copy_1_1, copy_2_1, copy_3_1
    handler copy_0_1, copy_1_2, copy_2_2, copy_3_2, copy_0_2, copy_1_3, copy_2_3, copy_3_3
    handler copy_0_3
