; The exception report for vectors 00h..0Fh: out of protected mode (the host gives back its
; memory), then "!! PMODE ERROR : UNEXPECTED INTERRUPT #v AT cccc:eeeeeeee - EXECUTION
; ABORTED !!" in text mode and exit code FFh.

EXCEPTION_ENTRY_BYTES equ 5

exceptionEntries:
%assign k 0
%rep 16
        push    word k                  ; 2 bytes (imm8)
        jmp     near exceptionCommon    ; 3 bytes
%assign k k+1
%endrep
%if ($ - exceptionEntries) != 16 * EXCEPTION_ENTRY_BYTES
%error "exception entries are 5 bytes each"
%endif

exceptionCommon:
        cli
        push    eax
        push    ebx
        push    ds
        mov     ax, SEL_INTERFACE
        mov     ds, ax
        movzx   ebx, word [esp + 10]    ; the vector
        mov     [exceptionVector], bl
        lea     eax, [esp + 12]         ; the processor's frame
        bt      [errorCodeVectors], bx
        jnc     .noErrorCode
        add     eax, 4
.noErrorCode:
        mov     ebx, [ss:eax]
        mov     [exceptionEip], ebx
        mov     bx, [ss:eax + 4]
        mov     [exceptionCs], bx
        push    word [interfaceSegment]
        push    word exceptionReport
        push    word 2
        int     0E0h

; Exceptions that push an error code: 08h, 0Ah..0Eh.
errorCodeVectors dw 7D00h

; Real mode, after function 2.
exceptionReport:
        push    cs
        pop     ds
        mov     ax, 0003h
        int     10h
        mov     dx, exceptionText
        mov     ah, 09h
        int     21h
        mov     al, [exceptionVector]
        call    printHexDigit
        mov     dx, exceptionAt
        mov     ah, 09h
        int     21h
        mov     ax, [exceptionCs]
        mov     cx, 4
        call    printHexWord
        mov     dl, ':'
        mov     ah, 02h
        int     21h
        mov     ax, [exceptionEip + 2]
        mov     cx, 4
        call    printHexWord
        mov     ax, [exceptionEip]
        mov     cx, 4
        call    printHexWord
        mov     dx, exceptionEnd
        mov     ah, 09h
        int     21h
        mov     ax, 4CFFh
        int     21h

; AX printed as CX upper-case hexadecimal digits from the top.
printHexWord:
.digit: rol     ax, 4
        push    ax
        call    printHexDigit
        pop     ax
        loop    .digit
        ret

; The low four bits of AL as one upper-case hexadecimal digit (DOS 02h).
printHexDigit:
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .print
        add     al, 'A' - '9' - 1
.print: mov     dl, al
        mov     ah, 02h
        int     21h
        ret
