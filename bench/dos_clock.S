// CLOCK.COM: prints the emulated machine's time of day as the BIOS tick count
// and the position inside the current tick, both in hex:
//   TTTTTTTT PPPP
// A tick is 65,536 counts of the timer (1,193,182 a second); the position is
// read from the timer itself, so the time is the machine's own, not the
// host's. The BIOS sets channel 0 to a square wave (mode 3), which counts
// down twice a tick: its output bit says which half this is.
        .code16
        .globl  _start

        kBiosData = 0x40
        kBiosTicks = 0x6C               // 0040:006C, the ticks since midnight
        kPitChannel0 = 0x40
        kPitCommand = 0x43
        kReadBackChannel0 = 0xC2        // latch channel 0's count and status
        kStatusOutput = 0x80            // the status byte's output bit: the first half
        kPicMaster = 0x20
        kPicReadRequests = 0x0A         // OCW3: the next read gives the request register
        kTimerIrq = 0x01

_start:
        cli
        mov     $kReadBackChannel0, %al
        out     %al, $kPitCommand
        in      $kPitChannel0, %al      // the status first
        mov     %al, %bl
        in      $kPitChannel0, %al      // then the count, low byte first
        mov     %al, %cl
        in      $kPitChannel0, %al
        mov     %al, %ch
        mov     $kBiosData, %ax
        mov     %ax, %es
        mov     %es:kBiosTicks, %si
        mov     %es:kBiosTicks + 2, %di
        mov     $kPicReadRequests, %al
        out     %al, $kPicMaster
        in      $kPicMaster, %al
        mov     %al, %bh                // IRQ 0 pending: the tick ended, the BIOS has not counted it
        sti

        // Counted down from 65,536 by twos in each half: the position is half
        // what has gone, plus 32,768 in the second half.
        neg     %cx
        shr     %cx
        test    $kStatusOutput, %bl
        jnz     1f
        or      $0x8000, %cx
        jmp     2f
1:      test    $kTimerIrq, %bh         // the first half, and the tick not yet counted
        jz      2f
        add     $1, %si
        adc     $0, %di
2:      mov     %di, %ax
        call    word
        mov     %si, %ax
        call    word
        mov     $' ', %dl
        call    char
        mov     %cx, %ax
        call    word
        mov     $'\r', %dl
        call    char
        mov     $'\n', %dl
        call    char
        mov     $0x4C00, %ax
        int     $0x21

// AX as four hex digits.
word:   push    %cx
        mov     $4, %cx
1:      rol     $4, %ax
        push    %ax
        and     $0x0F, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     2f
        add     $'A' - '9' - 1, %al
2:      mov     %al, %dl
        call    char
        pop     %ax
        loop    1b
        pop     %cx
        ret

char:   push    %ax
        mov     $2, %ah
        int     $0x21
        pop     %ax
        ret
        .section .note.GNU-stack, "", @progbits
