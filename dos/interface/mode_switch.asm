; Service E0h for the raw and XMS hosts: three words pushed by the caller (segment, offset,
; function) below its interrupt frame; functions 0 and 1 also a 32-bit far return address
; above them.
;
; The real-mode routine runs on the caller's own stack: its linear address becomes SS:SP in real
; mode and back, so the 32-bit program's stack in its image and the interface's stack both
; work. Nothing is kept in variables: a reflected call can come from an interrupt handler.

; Frame offsets once the five selectors and EBP are pushed (EBP = ESP then).
E0_SS           equ 4
E0_DS           equ 6
E0_ES           equ 8
E0_FS           equ 10
E0_GS           equ 12
E0_FLAGS        equ 14 + 8              ; EFLAGS of the service's own interrupt frame
E0_FUNCTION     equ 14 + 12
E0_OFFSET       equ 14 + 14
E0_SEGMENT      equ 14 + 16
E0_SKIP         equ 14 + 18             ; all below the caller's far return address

modeSwitchReal:
        enterModeSwitch realModeReturn
        downToRealMode inRealMode, realModeJumpSegment
inRealMode:
        mov     ss, dx
        movzx   esp, cx
        mov     ax, [cs:imageSegment]
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        call    word [cs:picToReal]
        popad
        popf
        retf                            ; into the routine

; The routine is done; SS:SP is where EBP pointed (its return frame is gone).
realModeReturn:
        leaveRoutine
        push    ecx
        push    bx
        call    word [cs:picToProtected]
        pop     bx
        pop     ecx
        lidt    [cs:idtPseudo]
        mov     eax, cr0
        or      eax, 80000001h
        mov     cr0, eax
        jmp     SEL_CODE16:returnToCaller

; Protected mode again (every host comes here): BX = the caller's SS, ECX = its ESP, the
; routine's registers and flags on top, then the caller's selectors.
returnToCaller:
        mov     ss, bx
        mov     esp, ecx
        mov     gs, [esp + 36 + E0_GS]
        mov     fs, [esp + 36 + E0_FS]
        mov     es, [esp + 36 + E0_ES]
        mov     ds, [esp + 36 + E0_DS]
        popad
        popfd
        lea     esp, [esp + E0_SKIP]    ; flags untouched
        o32 retf

; DX:CX = a real-mode SS:SP for the current SS:ESP (its linear address, with SP near F000h so
; that the routine has room below).
realStackOfCaller:
        mov     bx, ss
        call    descriptorBase          ; ESI
        lea     ecx, [esp + 2]          ; without this call's return address
        add     ecx, esi
        xor     edx, edx
        cmp     ecx, 0F000h
        jb      .low
        lea     edx, [ecx - 0F000h]
        shr     edx, 4
.low:   mov     eax, edx
        shl     eax, 4
        sub     ecx, eax
        ret

; ECX = the protected-mode ESP under selector BX for the current real-mode SS:SP (as seen by
; the caller of this routine).
protectedStackOf:
        movzx   ecx, sp
        add     ecx, 2                  ; without this call's return address
        mov     ax, ss
        movzx   eax, ax
        shl     eax, 4
        add     ecx, eax
        call    descriptorBase
        sub     ecx, esi
        ret

; ESI = the base of GDT descriptor BX (read through CS).
descriptorBase:
        mov     esi, [cs:gdt + bx + 2]  ; base 0..23 and the access byte
        and     esi, 0FFFFFFh
        push    eax
        mov     al, [cs:gdt + bx + 7]
        shl     eax, 24
        or      esi, eax
        pop     eax
        ret

; Function 2: leave for good to segment:offset, on the interface's own stack, after the host
; has given back what it lent.
leaveForGood:
        cli
        mov     ebp, [ebp]
        pushad
        mov     ax, SEL_INTERFACE
        mov     es, ax
        mov     ax, ss
        mov     ds, ax
        mov     esi, esp
        mov     edi, leaveRegisters
        mov     ecx, 8
        cld
        a32 rep movsd
        mov     ax, [esp + 32 + E0_OFFSET]
        mov     [es:leaveTarget], ax
        mov     ax, [esp + 32 + E0_SEGMENT]
        mov     [es:leaveTarget + 2], ax
        mov     ax, [esp + 32 + E0_FLAGS]
        mov     [es:leaveFlags], ax
        jmp     word [cs:leaveDown]

; Raw and XMS: down to real mode on the interface's stack.
leaveDownReal:
        downToRealMode leftProtectedMode, leaveJumpSegment

; Real mode for good (every host comes here).
leftProtectedMode:
        mov     ax, [cs:loadSegment]
        mov     ss, ax
        mov     esp, STACK_SIZE
        push    cs
        pop     ds
        call    word [picToReal]
        call    word [hostExit]
        push    word [leaveFlags]
        push    ss
        pop     es
        sub     sp, 32
        mov     di, sp
        mov     si, leaveRegisters
        mov     cx, 8
        cld
        rep     movsd
        mov     ax, [imageSegment]
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        popad
        popf
        jmp     far [cs:leaveTarget]
