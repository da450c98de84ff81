; The raw host: plain real mode, extended memory from 1 MB as interrupt 15h function 88h reports.

; Carry clear when the processor is in real mode.
rawDetect:
        smsw    ax
        test    al, 1
        jnz     .no
        clc
        ret
.no:    stc
        ret

rawInit:
        call    enableA20
        jnc     .a20
        mov     al, ERROR_A20
        ret
.a20:   mov     byte [hostType], HOST_RAW
        mov     word [hostExit], rawExit
        mov     word [picToProtected], picHardwareToProtected
        mov     word [picToReal], picHardwareToReal

        mov     ah, 88h
        int     15h
        jnc     .size
        xor     ax, ax
.size:  movzx   eax, ax
        shl     eax, 10
        and     eax, 0FFFFF000h
        mov     dword [dataSpaceBase], 100000h
        mov     dword [dataSpaceLimit], 0
        jz      .hook                   ; nothing there: an empty data space, limit 0
        dec     eax
        mov     [dataSpaceLimit], eax

        ; Everybody else now finds no extended memory.
.hook:  push    es
        mov     ax, 3515h
        int     21h
        mov     [savedInt15], bx
        mov     [savedInt15 + 2], es
        pop     es
        mov     dx, int15Hook
        mov     ax, 2515h
        int     21h
        jmp     commonSwitch

; Real-mode interrupt 15h while the show runs: function 88h reports 0 KB, with carry clear.
int15Hook:
        cmp     ah, 88h
        je      .none
        jmp     far [cs:savedInt15]
.none:  xor     ax, ax
        push    bp
        mov     bp, sp
        and     byte [bp + 6], 0FEh
        pop     bp
        iret

; Function 2's host exit, in real mode: interrupt 15h back.
rawExit:
        push    ds
        lds     dx, [cs:savedInt15]
        mov     ax, 2515h
        int     21h
        pop     ds
        ret
