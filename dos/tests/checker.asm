; CHECKER.COM: what the host lends, as DOS sees it. Run before and after the show in one DOSBox
; session; the two reports must be equal. Prints:
;   XMS LARGEST xxxxh   the largest free XMS block in KB (when an XMS driver answers)
;   INT15 88 xxxxh      the extended memory that interrupt 15h function 88h reports, in KB
;   TIMER TICKS         the BIOS tick count moves (the real-mode timer handler runs), else STOPPED
org 100h

start:
        mov     ax, 4300h
        int     2Fh
        cmp     al, 80h
        jne     .noXms
        mov     ax, 4310h
        int     2Fh
        mov     [xmsEntry], bx
        mov     [xmsEntry + 2], es
        mov     ah, 08h
        call    far [xmsEntry]
        mov     dx, xmsText
        call    printWithHex
.noXms:
        mov     ah, 88h
        clc
        int     15h
        jnc     .size
        xor     ax, ax
.size:  mov     dx, extendedText
        call    printWithHex

        ; The BIOS tick count at 0040:006Ch, with interrupts on, for up to about 64K x 64K polls.
        sti
        push    ds
        mov     ax, 40h
        mov     es, ax
        pop     ds
        mov     bx, [es:6Ch]
        mov     si, 40h
.outer: xor     cx, cx
.inner: cmp     bx, [es:6Ch]
        jne     .ticks
        loop    .inner
        dec     si
        jnz     .outer
        mov     dx, stoppedText
        jmp     .print
.ticks: mov     dx, ticksText
.print: mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h

; DX = a "$" text, AX = the value: the text, four hexadecimal digits, "h" and a line end.
printWithHex:
        push    ax
        mov     ah, 09h
        int     21h
        pop     ax
        mov     cx, 4
.digit: rol     ax, 4
        push    ax
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 'A' - '9' - 1
.put:   mov     dl, al
        mov     ah, 02h
        int     21h
        pop     ax
        loop    .digit
        mov     dx, lineEnd
        mov     ah, 09h
        int     21h
        ret

xmsEntry        dd 0
xmsText         db 'XMS LARGEST $'
extendedText    db 'INT15 88 $'
lineEnd         db 'h', 13, 10, '$'
ticksText       db 'TIMER TICKS', 13, 10, '$'
stoppedText     db 'TIMER STOPPED', 13, 10, '$'
