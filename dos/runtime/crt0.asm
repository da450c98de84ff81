; The 32-bit program's entry: the StartupRecord at the image's first byte, then the start that
; the interface jumps to (offset 12) with CS = 08h, DS = ES = 10h, FS = 18h, GS = 20h, SS = 28h
; and interrupts disabled.
;
; Compiled code needs DS, ES and SS on one base: it runs with all three (and FS) at selector
; 18h, the image with a 4 GB limit, on a 32-bit stack of its own inside the image. The data
; space and low memory are reached at offsets from the image (interface.h).

bits 32

section .startup progbits alloc exec nowrite align=1

global startupRecord
global _start
extern _Z7runShowv              ; runShow()
extern __bss_start
extern __bss_end
extern stackTop

startupRecord:
        times 12 db 0                   ; written by the interface's real-mode entry

_start:
        mov     ax, 18h
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     esp, stackTop
        cld
        mov     edi, __bss_start
        mov     ecx, __bss_end
        sub     ecx, edi
        xor     eax, eax
        rep     stosb
        fninit
%ifdef DIVIDE_BY_ZERO
        ; The test build's fault: the interface's exception report for vector 0.
global divideByZero
        xor     ecx, ecx
divideByZero:
        div     ecx
%endif
%ifdef REPORT_HOST
        ; The test build that reports what service E3h says, then leaves through the plain exit:
        ; "host T dma D limit LLLLLLLL" (host type, DMA page bit, data-space limit in hex).
        int     0E3h
        mov     esi, hostText
        call    .text
        mov     eax, edx
        and     eax, 3
        call    .digit
        mov     esi, dmaText
        call    .text
        mov     eax, edx
        shr     eax, 3
        and     eax, 1
        call    .digit
        mov     esi, limitText
        call    .text
        mov     ebx, ecx
        mov     ecx, 8
.hex:   rol     ebx, 4
        mov     eax, ebx
        and     eax, 0Fh
        push    ecx
        call    .digit
        pop     ecx
        loop    .hex
        mov     esi, lineEndText
        call    .text
        push    word [startupRecord]    ; the interface's segment: its plain exit
        push    word 3
        push    word 2
        int     0E0h
.text:  lodsb                           ; ESI = a zero-terminated text
        test    al, al
        jz      .done
        push    edx
        mov     dl, al
        mov     ah, 02h
        int     21h
        pop     edx
        jmp     .text
.digit: push    edx                     ; EAX = 0..15
        lea     edx, [eax + '0']
        cmp     dl, '9'
        jbe     .print
        add     dl, 'A' - '9' - 1
.print: mov     ah, 02h
        int     21h
        pop     edx
.done:  ret
section .rodata
hostText        db "host ", 0
dmaText         db " dma ", 0
limitText       db " limit ", 0
lineEndText     db 13, 10, 0
section .startup
%endif
        call    _Z7runShowv             ; never returns: the show leaves through service E0h
.halt:  hlt
        jmp     .halt

section .note.GNU-stack noalloc noexec nowrite progbits
