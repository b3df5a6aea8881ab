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
    movzbl (%esi), %edx
    incl %esi
    cmpb $0x40, %dl
    jae literals
kinds:
    testb $0x30, %dl
    jnz kinds_1_2_3
    movl %ebx, %ebp
    movzbl (%esi), %ebx
    incl %esi
    incl %ebx
length:
    movl %edx, %ecx
    andl $15, %ecx
    jz length_extension
    incl %ecx
match:
    cmpl 4(%esp), %esi
    ja truncated
    leal (%edi,%ecx), %eax
    cmpl %esi, %eax
    ja overlap
    cmpl $4, %ebx
    jb short_period
    # Four bytes or more back: 32-bit moves, each reading bytes already written.
    movl %esi, %eax
    movl %edi, %esi
    subl %ebx, %esi
    jb bad_offset
    cmpl (%esp), %esi
    jb bad_offset
    movl %ecx, %edx
    shrl $2, %ecx
    andl $3, %edx
    string rep movsl
    movl %edx, %ecx
    string rep movsb
    movl %eax, %esi
    jmp next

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
    jmp next
period_2_3:
    movl %esi, %eax
    movl %edi, %esi
    subl %ebx, %esi
    string rep movsb
    movl %eax, %esi
    jmp next

literals:
    movl %edx, %ecx
    shrl $6, %ecx
    cmpb $3, %cl
    je literal_extension
    leal (%esi,%ecx), %eax
    cmpl 4(%esp), %eax
    ja truncated
    string rep movsb
    jmp kinds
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
    jmp kinds

kinds_1_2_3:
    testb $0x20, %dl
    jz far_offset
    testb $0x10, %dl
    jz length
    xchgl %ebx, %ebp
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
