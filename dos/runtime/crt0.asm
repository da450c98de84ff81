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
        call    _Z7runShowv             ; never returns: the show leaves through service E0h
.halt:  hlt
        jmp     .halt

section .note.GNU-stack noalloc noexec nowrite progbits
