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
# Checks: every match is checked against the unread packed bytes before it is written (room
# for 16 bytes and 2 more for a short one, for its length and 2 more for a long one, which in
# place also keeps it inside the buffer) and its offset against the start of the output
# (repeat offsets only until the output holds 4 bytes: every later one was checked when it
# was read); literal runs through a count against the packed bytes. One or two literals are
# copied before their token is checked: the output stays 2 bytes behind the packed bytes, so
# they stay inside the buffer, and where the token is cut they are taken back from the bytes
# written. A field is read before its bytes are checked; a stream cut inside a token is found
# after reading at most 5 bytes past the end of the packed data (bytes inside the buffer or
# above it; nothing is written there). The output must lie above the address space's first
# 512 bytes (a near offset is never checked for reaching below it).
#
# Each call first makes its two tables by token (handlers, match copies) in .bss from the
# sixteen-entry ones below, so one call at a time.
#
# Assembled as 16-bit code for the DOS program (32-bit registers and addresses through the
# operand- and address-size prefixes, string instructions with addr32) and as 32-bit code with
# --defsym PACK_CODE32=1 for the tests that compare it with the reference. Calling convention
# of the compiled code: 32-bit arguments on the stack, EBX, ESI, EDI, EBP kept, direction flag
# clear.
#
# Registers: ESI packed bytes, EDI output, EBX the last offset, EBP the one before, EAX the
# token (below 256 between tokens), ECX and EDX counts and places; (%esp) the output's start,
# 4(%esp) the end of the packed bytes.

    .ifdef PACK_CODE32
    .code32
    .set entry, 4
    .else
    .code16
    .set entry, 2
    .endif

    .macro string op:vararg
    .ifdef PACK_CODE32
    \op
    .else
    addr32 \op
    .endif
    .endm

    # A jump through a table of entries by a register: near offsets in the 16-bit program,
    # 32-bit ones in the tests.
    .macro jump table, index
    .ifdef PACK_CODE32
    jmpl *\table(,\index,4)
    .else
    jmpw *\table(,\index,2)
    .endif
    .endm
    # The next token: its byte in EAX, its handler from the table by token. EAX holds a value
    # below 256 here, so that LODSB leaves the token in it; the handlers keep it.
    .macro fetch
    string lodsb
    jump tokens, %eax
    .endm
    # The checks of a match of the token in EAX from EBX bytes back (4 or more): the fields
    # read, room for 16 bytes and 2 more, the offset unless it is known to lie in the output
    # (below the address space's start only for a far offset: the output lies above its first
    # 512 bytes); then the copy by the length field.
    .macro match_from_offset checked=1, far=0
    cmpl 4(%esp), %esi
    ja truncated_token
    leal 18(%edi), %ecx
    cmpl %esi, %ecx
    ja overlap
    movl %edi, %ecx
    subl %ebx, %ecx
    .if \far
    jb bad_offset
    .endif
    .if \checked
    cmpl (%esp), %ecx
    jb bad_offset
    .endif
    xchgl %ecx, %esi
    jump lengths, %eax
    .endm
    .macro handler labels:vararg
    .ifdef PACK_CODE32
    .long \labels
    .else
    .word \labels
    .endif
    .endm
    .macro entries op
    .ifdef PACK_CODE32
    string rep \op\()l
    .else
    string rep \op\()w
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
    # The tables by token: sixteen handlers by the top four bits, then the match copies by the
    # length field, each entry sixteen times over.
    movl $tokens, %edi
    movl $handlers, %esi
    movl $16, %edx
1:  .ifdef PACK_CODE32
    lodsl
    .else
    addr32 lodsw
    .endif
    movl $16, %ecx
    entries stos
    decl %edx
    jnz 1b
    movb $16, %dl
2:  movl $copies, %esi
    movb $16, %cl
    entries movs
    decl %edx
    jnz 2b

    movl 20(%esp), %esi
    movl 24(%esp), %eax
    addl %esi, %eax
    movl 28(%esp), %edi
    movl 32(%esp), %edx
    addl %edi, %edx
    leal 2(%edi), %ecx
    cmpl %ecx, %esi
    jb not_in_place
    cmpl %edx, %eax
    ja not_in_place
    pushl %eax
    pushl %edi
    movl $4, %ebx
    movl $4, %ebp
    xorl %eax, %eax

next:
    fetch
near_offset:
    movzbl (%esi), %ecx
    incl %esi
    cmpb $3, %cl
    jb near_period
    movl %ebx, %ebp
    leal 1(%ecx), %ebx
match:
    match_from_offset

    # The copies of 2..16 bytes by the length's remainder after fours, each followed by the
    # next token; moves that each read bytes already written. ESI is the match's source, ECX
    # the packed bytes' place.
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

    # A length extension: 17 or more bytes, checked against the packed bytes not yet read.
long_match:
    movzbl (%ecx), %edx
    incl %ecx
    cmpb $255, %dl
    je long_match_24
    addl $17, %edx
long_match_checked:
    cmpl 4(%esp), %ecx
    ja truncated
    leal 2(%edi,%edx), %eax
    cmpl %ecx, %eax
    ja overlap
    xchgl %edx, %ecx
    # An odd byte, an odd word, then 32-bit moves.
    shrl $1, %ecx
    jnc 1f
    string movsb
1:  shrl $1, %ecx
    jnc 2f
    string movsw
2:  string rep movsl
    movl %edx, %esi
    xorl %eax, %eax
    fetch
long_match_24:
    movl (%ecx), %edx
    andl $0xFFFFFF, %edx
    addl $3, %ecx
    jmp long_match_checked

    # A near offset of one to three bytes (ECX less one), which leaves the repeat offsets.
near_period:
    cmpl 4(%esp), %esi
    ja truncated_token
    leal 18(%edi), %edx
    cmpl %esi, %edx
    ja overlap
    movl %edi, %edx
    subl (%esp), %edx
    cmpl %ecx, %edx
    jbe bad_offset
    movl %eax, %edx
    andl $15, %edx
    jz period_long
    incl %edx
    # EDX bytes: runs and periods of two as 32-bit stores of the pattern, then a word and a
    # byte of it; periods of three byte after byte.
period:
    cmpb $1, %cl
    ja period_3
    je 4f
    movzbl -1(%edi), %eax
    imull $0x01010101, %eax, %eax
    jmp 1f
4:  movzwl -2(%edi), %eax
    imull $0x00010001, %eax, %eax
1:  movl %edx, %ecx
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
    movl %edx, %ecx
    movl %esi, %edx
    leal -3(%edi), %esi
    string rep movsb
    movl %edx, %esi
    xorl %eax, %eax
    fetch
period_long:
    movzbl (%esi), %edx
    incl %esi
    cmpb $255, %dl
    je period_24
    addl $17, %edx
period_checked:
    cmpl 4(%esp), %esi
    ja truncated
    leal 2(%edi,%edx), %eax
    cmpl %esi, %eax
    ja overlap
    jmp period
period_24:
    movl (%esi), %edx
    andl $0xFFFFFF, %edx
    addl $3, %esi
    jmp period_checked

    # Tokens with one or two literals: their copy (the stream is checked with the match, and
    # the output stays 2 bytes behind the packed bytes), then the offset as the kind says.
    .irp kind, near_offset, far_offset, repeat_checked, swap_offsets, repeat_valid, swap_valid, near_valid
one_literal_\kind:
    string movsb
    jmp \kind
two_literals_\kind:
    string movsw
    jmp \kind
    .endr
    # More literals, through a count: checked before their copy.
literal_extension:
    movzbl (%esi), %ecx
    incl %esi
    cmpb $255, %cl
    je literal_count_24
    addl $3, %ecx
long_literals:
    leal (%esi,%ecx), %edx
    cmpl 4(%esp), %edx
    ja truncated
    movl %ecx, %edx
    shrl $2, %ecx
    string rep movsl
    movl %edx, %ecx
    andl $3, %ecx
    string rep movsb
    # The offset as the kind says: a near one, the end mark or a far one, the last offset, the
    # one before.
    movl %eax, %edx
    shrl $4, %edx
    andl $3, %edx
    jump after_literals, %edx
literal_count_24:
    movl (%esi), %ecx
    andl $0xFFFFFF, %ecx
    addl $3, %esi
    jmp long_literals
swap_match:
    xchgl %ebx, %ebp
    jmp match

    # The repeat offsets: checked against the output's start until it holds 512 bytes; from
    # then on no near or middle offset reaches before it, and every repeat offset was checked
    # when it was read (or is one of the 4 that they start with), so these go through handlers
    # that skip the check: the table's entries for them are replaced.
swap_offsets:
    xchgl %ebx, %ebp
repeat_checked:
    movl %edi, %ecx
    subl (%esp), %ecx
    cmpl $512, %ecx
    jb match
    pushl %eax
    pushl %edi
    pushl %esi
    movl $valid_offsets, %esi
    movl $9, %edx
1:  .ifdef PACK_CODE32
    lodsl
    movl %eax, %edi
    lodsl
    .else
    addr32 lodsw
    movzwl %ax, %edi
    addr32 lodsw
    .endif
    movl $16, %ecx
    entries stos
    decl %edx
    jnz 1b
    popl %esi
    popl %edi
    popl %eax
    jmp match
swap_valid:
    xchgl %ebx, %ebp
repeat_valid:
    match_from_offset checked=0
middle_valid:
    movzbl (%esi), %ecx
    incl %esi
    movl %ebx, %ebp
    leal 257(%ecx), %ebx
    jmp repeat_valid
near_valid:
    movzbl (%esi), %ecx
    incl %esi
    cmpb $3, %cl
    jb near_period
    movl %ebx, %ebp
    leal 1(%ecx), %ebx
    match_from_offset checked=0
middle_offset:
    movzbl (%esi), %ecx
    incl %esi
    movl %ebx, %ebp
    leal 257(%ecx), %ebx
    jmp match
far_offset:
    movl %ebx, %ebp
    movzwl (%esi), %ebx
    addl $2, %esi
    addl $256, %ebx
    match_from_offset far=1
far_or_end:
    movl %ebx, %ebp
    movzwl (%esi), %ebx
    addl $2, %esi
    addl $256, %ebx
    cmpl $256, %ebx
    jne match
    # The end mark: the packed bytes must end right after it.
    cmpl 4(%esp), %esi
    ja truncated
    jb trailing
    xorl %eax, %eax
    jmp done

    # The stream ends inside the token in EAX: one or two literals copied before it was
    # checked are taken back where they were cut (their end, ESI less the offset's bytes, is
    # past the packed bytes), as nothing of a token whose literals are cut is written.
truncated_token:
    movl %eax, %ecx
    shrl $6, %ecx
    jecxz truncated
    cmpb $3, %cl
    je truncated
    movl %eax, %edx
    shrl $4, %edx
    andl $3, %edx
    cmpb $2, %dl
    jae 1f
    subl %edx, %esi
    decl %esi
1:  cmpl 4(%esp), %esi
    jbe truncated
    subl %ecx, %edi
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

# The handlers by the token's top four bits (the literal count's field and the offset's
# kind), the copies by its length field (its low four bits: the length less one, 0 for an
# extension); the tables by token are made from them at each call.
    .section .data.rel.ro.pack_unpack_386, "aw"
    .balign 4
handlers:
    handler near_offset, far_offset, middle_offset, swap_offsets
    handler one_literal_near_offset, one_literal_far_offset, one_literal_repeat_checked
    handler one_literal_swap_offsets
    handler two_literals_near_offset, two_literals_far_offset, two_literals_repeat_checked
    handler two_literals_swap_offsets
    handler literal_extension, literal_extension, literal_extension, literal_extension
after_literals:
    handler near_offset, far_or_end, match, swap_match
copies:
    handler long_match, copy_2_0, copy_3_0, copy_0_0, copy_1_1, copy_2_1, copy_3_1
    handler copy_0_1, copy_1_2, copy_2_2, copy_3_2, copy_0_2, copy_1_3, copy_2_3, copy_3_3
    handler copy_0_3

# The entries by token that take a near, middle or repeat offset, and their handlers once the
# output holds 512 bytes.
valid_offsets:
    handler tokens + 0x00 * entry, near_valid
    handler tokens + 0x20 * entry, middle_valid
    handler tokens + 0x40 * entry, one_literal_near_valid
    handler tokens + 0x80 * entry, two_literals_near_valid
    handler tokens + 0x30 * entry, swap_valid
    handler tokens + 0x60 * entry, one_literal_repeat_valid
    handler tokens + 0x70 * entry, one_literal_swap_valid
    handler tokens + 0xA0 * entry, two_literals_repeat_valid
    handler tokens + 0xB0 * entry, two_literals_swap_valid

    .section .bss.pack_unpack_386, "aw", @nobits
    .balign 4
tokens:
    .skip 256 * entry
lengths:
    .skip 256 * entry
