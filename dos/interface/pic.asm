; Interrupt controller remapping: BL = the master's base, BH = the slave's. The initialisation
; leaves every line unmasked; a pending end of interrupt and keyboard byte are dropped.
; Uses no stack beyond its return address and touches no segment register, so it serves both
; directions of every switch.

remapControllers:
        mov     al, 11h                 ; ICW1: edge, cascade, ICW4 follows
        out     20h, al
        out     0A0h, al
        call    picDelay
        mov     al, bl                  ; ICW2: bases
        out     21h, al
        mov     al, bh
        out     0A1h, al
        call    picDelay
        mov     al, 04h                 ; ICW3: slave on line 2
        out     21h, al
        mov     al, 02h                 ; its identity
        out     0A1h, al
        call    picDelay
        mov     al, 01h                 ; ICW4: 8086 mode
        out     21h, al
        out     0A1h, al
        call    picDelay
        mov     al, 20h
        out     20h, al
        out     0A0h, al
        in      al, 60h
        ret

picDelay:
        jmp     short $ + 2
        jmp     short $ + 2
        ret

; The hardware remapping for the raw and XMS hosts.
picHardwareToProtected:
        mov     bx, (SLAVE_BASE_PM << 8) | MASTER_BASE_PM
        jmp     remapControllers
picHardwareToReal:
        mov     bx, (SLAVE_BASE_RM << 8) | MASTER_BASE_RM
        jmp     remapControllers
