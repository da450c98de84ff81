; Reflection of software interrupts: every gate starts at its own 4-byte stub, and every stub
; calls the one reflector, which tells the vector from the stub's address.

reflectionStubs:
%rep 256
        call    reflector
        nop
%endrep

; Vector n's real-mode handler, called through E0h function 1 with the caller's registers; the
; tail returns with the handler's flags (the carry of DOS) and registers.
reflector:
        push    ds
        push    eax
        movzx   eax, word [esp + 6]     ; the stub's return address
        sub     ax, reflectionStubs + 3 ; 4n
        mov     ds, [cs:selectorTable + SEL_ZERO / 4]
        mov     eax, [eax]              ; real-mode vector n: offset, segment
        push    dword SEL_CODE16
        push    dword reflectionTail
        push    eax                     ; segment above offset
        push    word 1
        mov     eax, [esp + 14]
        mov     ds, [esp + 18]
        int     0E0h
reflectionTail:
        lea     esp, [esp + 8]          ; EAX, DS and the stub's return address
        o32 retf 4                      ; the caller's EFLAGS from its INT are dropped
