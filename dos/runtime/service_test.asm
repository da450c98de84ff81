; SERVICES.EXE's 32-bit program: calls the interface's services and DOS as the show would and
; prints what they return, then leaves through E0h function 2 to the plain exit. DOS 09h gets
; its texts by their offsets in the image.
;   E3 AX=aaaa LIMIT=llllllll FREE=ff FLAGS=ff      (flags: the host, DMA page and free bits)
;   E4 68 70 ... E0 0000                            (17 calls: the 16 selectors, then 0)
;   E3 FREE=00 FLAGS=ff                             (no descriptor free any more)
;   E2 F0 SEL=0030                                  (the default handler's selector)
;   E5 LINEAR=xxxxxxxx                              (the DMA page below 1 MB)
;   DOS 3D CARRY=1                                  (opening a missing file fails with carry)

bits 32

; crt0 (the show's own entry) calls runShow(); here this program stands in for the show.
global _Z7runShowv
extern startupRecord

; Appends the text at %1, then the low %3 hexadecimal digits of %2 (a register or a dword).
%macro appendField 3
        mov     esi, %1
        call    append
        mov     eax, %2
        mov     cl, %3
        call    appendHex
%endmacro

section .text

_Z7runShowv:
        sti
        mov     edx, banner
        mov     ah, 09h
        int     21h

        int     0E3h
        call    saveInformation
        mov     edi, line
        appendField textE3, [savedEax], 4
        appendField textLimit, [savedEcx], 8
        appendField textFree, [savedEsi], 2
        appendField textFlags, [savedFlags], 2
        call    printLine

        mov     edi, line
        mov     esi, textE4
        call    append
        mov     ebx, 17
.allocate:
        push    ebx
        xor     esi, esi
        mov     ecx, 0FFFFh
        xor     eax, eax
        push    edi                     ; E4h changes DI (and BX and the upper half of EAX)
        int     0E4h
        pop     edi
        movzx   eax, ax
        mov     cl, 4
        call    appendHex
        mov     byte [edi], ' '
        inc     edi
        pop     ebx
        dec     ebx
        jnz     .allocate
        call    printLine

        int     0E3h
        call    saveInformation
        mov     edi, line
        appendField textE3Free, [savedEsi], 2
        appendField textFlags, [savedFlags], 2
        call    printLine

        mov     al, 0F0h
        int     0E2h
        mov     edi, line
        appendField textE2, ebx, 4
        call    printLine

        int     0E5h
        mov     ebx, esi
        mov     edi, line
        appendField textE5, ebx, 8
        call    printLine

        mov     edx, missingFile
        mov     ax, 3D00h
        int     21h
        setc    bl
        movzx   ebx, bl
        mov     ebp, eax                ; append changes AL
        mov     edi, line
        appendField textDos, ebx, 1
        appendField textAx, ebp, 4
        call    printLine

        push    word [startupRecord]    ; the interface's segment
        push    word 3                  ; its plain exit
        push    word 2
        int     0E0h

; What E3h returned: AX, ECX (the limit), ESI (descriptors free) and the flags of EDX (the
; host, DMA page and free bits).
saveInformation:
        mov     [savedEax], eax
        mov     [savedEcx], ecx
        mov     [savedEsi], esi
        and     edx, 1Fh
        mov     [savedFlags], edx
        ret

; Appends the zero-terminated text at ESI at EDI.
append:
        lodsb
        test    al, al
        jz      .done
        stosb
        jmp     append
.done:  ret

; Appends the low CL hexadecimal digits of EAX at EDI.
appendHex:
        push    ebx
        movzx   ecx, cl
        mov     ebx, ecx
.digit: mov     edx, eax
        lea     ecx, [ebx * 4 - 4]
        shr     edx, cl
        and     edx, 0Fh
        mov     dl, [hexDigits + edx]
        mov     [edi], dl
        inc     edi
        dec     ebx
        jnz     .digit
        pop     ebx
        ret

; Ends the line at EDI and prints it from the start.
printLine:
        mov     dword [edi], 240A0Dh    ; CR LF '$'
        mov     edx, line
        mov     ah, 09h
        int     21h
        ret

section .rodata
banner          db 'service test', 13, 10, '$'
hexDigits       db '0123456789ABCDEF'
textE3          db 'E3 AX=', 0
textLimit       db ' LIMIT=', 0
textFree        db ' FREE=', 0
textFlags       db ' FLAGS=', 0
textE4          db 'E4 ', 0
textE3Free      db 'E3 FREE=', 0
textE2          db 'E2 F0 SEL=', 0
textE5          db 'E5 LINEAR=', 0
textDos         db 'DOS 3D CARRY=', 0
textAx          db ' AX=', 0
missingFile     db 'MISSING.XYZ', 0

section .bss
line    resb 128
savedEax resd 1
savedEcx resd 1
savedFlags resd 1
savedEsi resd 1

section .note.GNU-stack noalloc noexec nowrite progbits
