; The real-mode exits that the 32-bit program leaves to with service E0h function 2 (their
; offsets are fixed: dos/runtime/interface.h), and the start-up's error exit.

bits 16

farewellEntry:                          ; offset 0000h
        jmp     near farewell
plainExitEntry:                         ; offset 0003h
        jmp     near plainExit

; "and remember: we can do better.." and exit code 0.
farewell:
        sti
        push    cs
        pop     ds
        mov     dx, farewellText
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h

; Too little memory and bad scene data: no line of its own. Exit code 1, as a failure.
plainExit:
        sti
        mov     ax, 4C01h
        int     21h

; A failed set-up: "error XX detected -> ..." and exit code 1. AL = the error code.
setupFailed:
        push    cs
        pop     ds
        mov     ah, al
        shr     al, 4
        call    hexDigitLower
        mov     [errorDigits], al
        mov     al, ah
        and     al, 0Fh
        call    hexDigitLower
        mov     [errorDigits + 1], al
        mov     dx, errorText
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

; AL = 0..15 -> '0'..'9', 'a'..'f'
hexDigitLower:
        add     al, '0'
        cmp     al, '9'
        jbe     .done
        add     al, 'a' - '9' - 1
.done:  ret
