; The A20 line: tested by comparing 0000:04F0h with FFFF:0500h, enabled through the keyboard
; controller's output port.

; Carry clear when A20 is (now) on.
enableA20:
        call    testA20
        jnc     .done
        call    waitInputEmpty
        jc      .done
        mov     al, 0D1h                ; write the output port
        out     64h, al
        call    waitInputEmpty
        jc      .done
        mov     al, 0DFh                ; A20 on
        out     60h, al
        call    waitInputEmpty
        jc      .done
        call    testA20
.done:  ret

; Carry clear when the two cells differ (A20 on). When they match, the low one is decremented
; and compared again; the change is not undone.
testA20:
        push    ds
        push    es
        xor     ax, ax
        mov     ds, ax
        dec     ax
        mov     es, ax                  ; FFFFh
        mov     ax, [04F0h]
        cmp     ax, [es:0500h]
        jne     .on
        dec     word [04F0h]
        mov     ax, [04F0h]
        cmp     ax, [es:0500h]
        jne     .on
        stc
        jmp     .out
.on:    clc
.out:   pop     es
        pop     ds
        ret

; Waits until the keyboard controller's input buffer is empty (port 64h bit 1), polling up to
; 32768 times, each poll after the low byte of timer channel 0 has changed (channel 0 set to
; mode 3, low byte only, count 0: the standard rate). Carry set on a time-out.
waitInputEmpty:
        push    cx
        push    bx
        mov     al, 16h                 ; channel 0, low byte, mode 3
        out     43h, al
        xor     al, al
        out     40h, al
        mov     cx, 32768
.poll:  in      al, 40h
        mov     bl, al
.tick:  in      al, 40h
        cmp     al, bl
        je      .tick
        in      al, 64h
        test    al, 2
        jz      .empty
        loop    .poll
        stc
        jmp     .out
.empty: clc
.out:   pop     bx
        pop     cx
        ret
