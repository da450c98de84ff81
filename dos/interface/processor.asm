; Processor type and FPU, under a temporary invalid-opcode handler.

; processorType: 0 when BSWAP is rejected (386), 1 when BSWAP runs and CPUID is rejected or
; reports family 4 (486), 2 otherwise.
findProcessorType:
        push    es
        mov     ax, 3506h
        int     21h                     ; ES:BX = the old handler
        mov     [.oldHandler], bx
        mov     [.oldHandler + 2], es
        mov     dx, .invalidOpcode
        mov     ax, 2506h
        int     21h                     ; DS = CS

        mov     byte [processorType], 0
        mov     byte [.faulted], 0
        bswap   eax
        cmp     byte [.faulted], 0
        jne     .restore
        mov     byte [processorType], 1
        push    ebx
        push    ecx
        push    edx
        mov     eax, 1
        cpuid
        pop     edx
        pop     ecx
        pop     ebx
        cmp     byte [.faulted], 0
        jne     .restore
        shr     eax, 8
        and     al, 0Fh
        cmp     al, 4
        je      .restore
        mov     byte [processorType], 2
.restore:
        push    ds
        lds     dx, [.oldHandler]
        mov     ax, 2506h
        int     21h
        pop     ds
        pop     es
        ret

; Skips the 2-byte instruction that faulted (BSWAP EAX and CPUID are both 2 bytes long).
.invalidOpcode:
        push    bp
        mov     bp, sp
        add     word [bp + 2], 2
        mov     byte [cs:.faulted], 1
        pop     bp
        iret

.oldHandler     dd 0
.faulted        db 0

; fpuFlag = 80h when CR0's EM bit is clear and an initialised FPU stores a zero status word.
findFpu:
        mov     byte [fpuFlag], 0
        smsw    ax
        test    al, 4
        jnz     .done
        fninit
        mov     word [.status], 5A5Ah
        fnstsw  [.status]
        cmp     word [.status], 0
        jne     .done
        mov     byte [fpuFlag], 80h
.done:  ret
.status         dw 0
