; The XMS host: the largest free extended memory block, allocated and locked until the exit.

; Carry clear when the processor is in real mode and an XMS driver answers; its entry noted.
xmsDetect:
        smsw    ax
        test    al, 1
        jnz     .no
        mov     ax, 4300h
        int     2Fh
        cmp     al, 80h
        jne     .no
        push    es
        mov     ax, 4310h
        int     2Fh
        mov     [xmsEntry], bx
        mov     [xmsEntry + 2], es
        pop     es
        clc
        ret
.no:    stc
        ret

xmsInit:
        call    enableA20
        jnc     .a20
        mov     al, ERROR_A20
        ret
.a20:   mov     byte [hostType], HOST_XMS
        mov     word [hostExit], xmsExit
        mov     word [picToProtected], picHardwareToProtected
        mov     word [picToReal], picHardwareToReal
        mov     dword [dataSpaceBase], 0
        mov     dword [dataSpaceLimit], 0
        mov     word [xmsHandle], 0

        mov     ah, 08h                 ; largest free block, KB in AX
        call    far [xmsEntry]
        test    ax, ax
        jz      .switch
        mov     di, ax
        mov     dx, ax
        mov     ah, 09h                 ; allocate DX KB
        call    far [xmsEntry]
        cmp     ax, 1
        jne     .switch
        mov     [xmsHandle], dx
        mov     ah, 0Ch                 ; lock: DX:BX = the physical start
        call    far [xmsEntry]
        cmp     ax, 1
        jne     .switch
        shl     edx, 16
        mov     dx, bx
        movzx   eax, di
        shl     eax, 10
        add     eax, edx                ; the block's end
        cmp     eax, PAGE_TABLES * 400000h
        jbe     .endKnown
        mov     eax, PAGE_TABLES * 400000h ; paging maps only the first 64 MB
.endKnown:
        and     eax, 0FFFFF000h
        add     edx, 0FFFh
        and     edx, 0FFFFF000h
        cmp     eax, edx
        jbe     .switch                 ; nothing whole left: empty
        sub     eax, edx
        dec     eax
        mov     [dataSpaceBase], edx
        mov     [dataSpaceLimit], eax
.switch:
        jmp     commonSwitch

; Function 2's host exit, in real mode: unlock and free the block.
xmsExit:
        mov     dx, [cs:xmsHandle]
        test    dx, dx
        jz      .done
        mov     ah, 0Dh
        call    far [cs:xmsEntry]
        mov     dx, [cs:xmsHandle]
        mov     ah, 0Ah
        call    far [cs:xmsEntry]
.done:  ret
