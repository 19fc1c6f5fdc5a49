// CHARGE.COM: one kind of work, N times, so that what dosbox charges for it
// can be set beside the instructions kvm_dos counts for it
// (bench/dosbox_charges.sh). The command tail is a letter, then K, then N:
//   L K N  a loop of N rounds of nothing but the loop (K unused)
//   M K N  N rounds of `addr32 rep movsl` of K words (K at most 4096)
//   F K N  N rounds of `addr32 rep stosl` of K words
//   S K N  N rounds of `addr32 repne scasb` over K bytes that do not match
//   C K N  N rounds of `addr32 repe cmpsb` over K equal bytes
//   R K N  N reads of K bytes (at most 16,384) from CHARGE.DAT
//   W K N  N writes of K bytes to standard output
//   V K N  N calls of int 21h 30h (the DOS version): a call with no data
//   P K N  N switches to protected mode and back, as unreal mode's are made
// Each round is the same few instructions around the work. A fourth number,
// G, puts a loop of G rounds before each read and write, so that they come at
// every point of dosbox's millisecond rather than back to back.
        .code16
        .globl  _start

        kCommandTail = 0x81
        kBufferWords = 4096
        kCr0ProtectionEnable = 1
        kFlatData = 8                   // the GDT's one descriptor

_start:
        cld
        mov     $buffer, %di            // zeros, which no scan looks for
        mov     $kBufferWords, %cx
        xor     %eax, %eax
        rep stosl
        mov     $kCommandTail, %si
        call    skipSpaces
        lodsb
        mov     %al, kind
        call    number
        mov     %eax, count
        call    number
        mov     %eax, %ebp              // the rounds
        call    number
        mov     %eax, gap
        mov     kind, %al
        cmp     $'R', %al
        jne     1f
        mov     $0x3D00, %ax            // open CHARGE.DAT for reading
        mov     $dataName, %dx
        int     $0x21
        jc      failed
        mov     %ax, handle
1:      xor     %ebx, %ebx
        mov     kind, %bl
        sub     $'C', %bl
        cmp     $'W' - 'C', %bl
        ja      failed
        add     %bx, %bx
        mov     rounds(%bx), %bx
        test    %bx, %bx
        jz      failed
        jmp     *%bx

loop:   dec     %ebp
        jnz     loop
        jmp     done

moves:  mov     $buffer, %esi
        mov     $buffer, %edi
        mov     count, %ecx
        addr32 rep movsl
        dec     %ebp
        jnz     moves
        jmp     done

fills:  mov     $buffer, %edi
        mov     count, %ecx
        addr32 rep stosl
        dec     %ebp
        jnz     fills
        jmp     done

scans:  mov     $buffer, %edi
        mov     count, %ecx
        mov     $0x0D, %al              // the buffer is zeros: never found
        addr32 repne scasb
        dec     %ebp
        jnz     scans
        jmp     done

compares:
        mov     $buffer, %esi
        mov     $buffer, %edi
        mov     count, %ecx
        addr32 repe cmpsb
        dec     %ebp
        jnz     compares
        jmp     done

reads:  call    pause
        mov     $0x3F00, %ax
        mov     handle, %bx
        mov     count, %cx
        mov     $buffer, %dx
        int     $0x21
        dec     %ebp
        jnz     reads
        jmp     done

writes: call    pause
        mov     $0x4000, %ax
        mov     $1, %bx
        mov     count, %cx
        mov     $buffer, %dx
        int     $0x21
        dec     %ebp
        jnz     writes
        jmp     done

versions:
        mov     $0x3000, %ax
        int     $0x21
        dec     %ebp
        jnz     versions
        jmp     done

// The table's linear address once, then the switch as unreal mode makes it.
switches:
        xor     %eax, %eax
        mov     %cs, %ax
        shl     $4, %eax
        add     $gdt, %eax
        mov     %eax, gdtr + 2
1:      pushf
        cli
        mov     %ss, %cx
        lgdtl   gdtr
        mov     %cr0, %eax
        or      $kCr0ProtectionEnable, %al
        mov     %eax, %cr0
        jmp     2f
2:      mov     $kFlatData, %dx
        mov     %dx, %ds
        mov     %dx, %es
        mov     %dx, %ss
        and     $0xFF & ~kCr0ProtectionEnable, %al
        mov     %eax, %cr0
        jmp     3f
3:      mov     %cx, %ss
        mov     %cx, %ds
        mov     %cx, %es
        popf
        dec     %ebp
        jnz     1b
        jmp     done

done:   mov     $0x4C00, %ax
        int     $0x21
failed: mov     $0x4C01, %ax
        int     $0x21

pause:  mov     gap, %ecx
        test    %ecx, %ecx
        jz      2f
1:      dec     %ecx
        jnz     1b
2:      ret

skipSpaces:
1:      cmpb    $' ', (%si)
        jne     2f
        inc     %si
        jmp     1b
2:      ret

// A decimal number at SI, after spaces, into EAX.
number: call    skipSpaces
        xor     %eax, %eax
        xor     %ecx, %ecx
1:      mov     (%si), %cl
        sub     $'0', %cl
        cmp     $9, %cl
        ja      2f
        imul    $10, %eax, %eax
        add     %ecx, %eax
        inc     %si
        jmp     1b
2:      ret

rounds: .word   compares, 0, 0, fills, 0, 0, 0, 0, 0, loop, moves, 0, 0, switches
        .word   0, reads, scans, 0, 0, versions, writes
dataName:
        .asciz  "CHARGE.DAT"
        .balign 8
gdt:    .quad   0
        .quad   0x008F92000000FFFF      // data, base 0, 4 GiB limit, 16-bit
gdtr:   .word   15
        .long   0
kind:   .byte   0
        .balign 4
count:  .long   0
gap:    .long   0
handle: .word   0
        .balign 16
buffer:
        .section .note.GNU-stack, "", @progbits
