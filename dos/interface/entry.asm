; The real-mode entry: DOS starts here with DS = ES = the program segment prefix, SS:SP = the
; 8 KB stack.

realModeEntry:
        ; An 8086 pushes SP after decrementing it; an 80286 in real mode keeps the flags' I/O
        ; privilege bits clear.
        push    sp
        pop     ax
        cmp     ax, sp
        jne     .not386
        pushf
        pop     ax
        mov     bx, ax
        or      ax, 3000h
        push    ax
        popf
        pushf
        pop     ax
        push    bx
        popf
        test    ax, 3000h
        jz      .not386

        push    cs
        pop     ds
        mov     byte [processor386], 1
        call    findProcessorType
        call    findFpu

        ; Segments and linear bases, from the interface's own CS.
        mov     ax, cs
        mov     [interfaceSegment], ax
        sub     ax, INTERFACE_PARAGRAPH
        mov     [loadSegment], ax
        mov     bx, ax
        add     bx, IMAGE_PARAGRAPH
        mov     [imageSegment], bx
        mov     bx, ax
        add     bx, PAGE_AREA_PARAGRAPH
        mov     [pageAreaSegment], bx
        movzx   eax, ax
        shl     eax, 4
        mov     [stackLinear], eax      ; the stack is at the load segment
        movzx   eax, word [interfaceSegment]
        shl     eax, 4
        mov     [interfaceLinear], eax
        movzx   eax, word [imageSegment]
        shl     eax, 4
        mov     [imageLinear], eax

        ; The StartupRecord at the image's first 12 bytes.
        mov     es, [imageSegment]
        mov     ax, [interfaceSegment]
        mov     [es:0], ax
        mov     ax, [imageSegment]
        mov     [es:2], ax
        mov     eax, [interfaceLinear]
        mov     [es:4], eax
        mov     eax, [imageLinear]
        mov     [es:8], eax

        mov     dx, bannerText
        mov     ah, 09h
        int     21h

        mov     eax, IMAGE_ENTRY
        call    setup                   ; returns only on failure, AL = the error code
        jmp     setupFailed

.not386:
        push    cs
        pop     ds
        mov     dx, needs386Text
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h
