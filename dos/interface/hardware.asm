; Default handlers of the hardware interrupts on F0h..FFh: only the end of interrupt.

defaultMasterHandler:
        push    ax
        mov     al, 20h
        out     20h, al
        pop     ax
        iretd

defaultSlaveHandler:
        push    ax
        mov     al, 20h
        out     0A0h, al
        out     20h, al
        pop     ax
        iretd
