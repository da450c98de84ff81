; The VCPI host: the machine runs in virtual-8086 mode under a memory manager that offers the
; VCPI interface (interrupt 67h, AX = DExxh). The server fills the first page table and three
; descriptors, lends 4 KB pages, and makes both mode switches.

VCPI_CR3        equ 0
VCPI_GDTR       equ 4
VCPI_IDTR       equ 8
VCPI_LDT        equ 12
VCPI_TR         equ 14
VCPI_EIP        equ 16
VCPI_CS         equ 20

align 4
vcpiSwitch      times 24 db 0           ; the switch structure of DE0Ch
vcpiSwitchLinear dd 0
vcpiEntry       dd 0                    ; the server's protected-mode entry (offset)
                dw SEL_VCPI
vcpiFirstEntry  dd 0                    ; page-table entries of the allocated run
vcpiEndEntry    dd 0
vcpiSavedMaster dw 0                    ; the mappings before the show (DE0Ah)
vcpiSavedSlave  dw 0
vcpiReturnEsp   dd 0                    ; the caller's stack across an up switch
vcpiReturnSs    dw 0

; Carry clear when the interrupt 67h vector is set and DE00h answers AH = 0.
vcpiDetect:
        push    es
        xor     ax, ax
        mov     es, ax
        mov     eax, [es:67h * 4]
        pop     es
        test    eax, eax
        jz      .no
        mov     ax, 0DE00h
        int     67h
        test    ah, ah
        jnz     .no
        clc
        ret
.no:    stc
        ret

vcpiInit:
        cli
        mov     byte [hostType], HOST_VCPI
        mov     word [hostExit], vcpiExit
        mov     word [picToProtected], vcpiPicToProtected
        mov     word [picToReal], vcpiPicToReal
        mov     word [leaveDown], leaveDownVcpi
        call    buildIdt

        mov     ax, 0DE0Ah
        int     67h
        test    ah, ah
        jz      .mappings
        sti
        mov     al, ERROR_VCPI_PIC
        ret
.mappings:
        mov     [vcpiSavedMaster], bx
        mov     [vcpiSavedSlave], cx

        ; DE01h: ES:DI = the first page table, DS:SI = descriptors 48h..58h. Back: EBX = the
        ; entry offset, DI = the first free entry of that table.
        push    es
        push    ds
        mov     es, [pageAreaSegment]
        mov     eax, [pageTablesLinear]
        shr     eax, 4
        mov     es, ax
        xor     di, di
        mov     si, gdt + SEL_VCPI
        mov     ax, 0DE01h
        int     67h
        pop     ds
        pop     es
        mov     [vcpiEntry], ebx
        movzx   edi, di
        shr     edi, 2
        mov     [vcpiFirstEntry], edi
        mov     [vcpiEndEntry], edi

        ; Pages one by one into the following entries, until the tables are full or the server
        ; has no more.
.allocate:
        cmp     dword [vcpiEndEntry], PAGE_TABLES * 1024
        jae     .allocated
        mov     ax, 0DE04h
        int     67h
        test    ah, ah
        jnz     .allocated
        and     edx, 0FFFFF000h
        or      edx, PAGE_PRESENT_WRITABLE_USER
        mov     eax, [vcpiEndEntry]
        call    writePageEntry
        inc     dword [vcpiEndEntry]
        jmp     .allocate
.allocated:

        ; The directory points at the tables' real frames: the server's entries for the
        ; page-table area itself.
        push    es
        mov     eax, [pageDirectoryLinear]
        shr     eax, 4
        mov     es, ax
        xor     di, di
        mov     eax, [pageTablesLinear]
        shr     eax, 12
        mov     cx, PAGE_TABLES
.directory:
        push    eax
        call    readPageEntry           ; EDX
        mov     [es:di], edx
        pop     eax
        inc     eax
        add     di, 4
        loop    .directory
        pop     es

        ; Data space: the allocated run, contiguous in linear addresses.
        mov     eax, [vcpiFirstEntry]
        shl     eax, 12
        mov     [dataSpaceBase], eax
        mov     eax, [vcpiEndEntry]
        sub     eax, [vcpiFirstEntry]
        shl     eax, 12
        jz      .empty
        dec     eax
.empty: mov     [dataSpaceLimit], eax
        call    buildGdt
        call    buildTss

        ; The switch structure.
        mov     eax, [pageDirectoryLinear]
        shr     eax, 12
        call    readPageEntry
        and     edx, 0FFFFF000h
        mov     [vcpiSwitch + VCPI_CR3], edx
        mov     eax, [interfaceLinear]
        add     eax, gdtPseudo
        mov     [vcpiSwitch + VCPI_GDTR], eax
        mov     eax, [interfaceLinear]
        add     eax, idtPseudo
        mov     [vcpiSwitch + VCPI_IDTR], eax
        mov     word [vcpiSwitch + VCPI_LDT], 0
        mov     word [vcpiSwitch + VCPI_TR], SEL_TSS
        mov     dword [vcpiSwitch + VCPI_EIP], protectedModeEntry
        mov     word [vcpiSwitch + VCPI_CS], SEL_CODE16
        mov     eax, [interfaceLinear]
        add     eax, vcpiSwitch
        mov     [vcpiSwitchLinear], eax

        call    chooseDmaPage
        call    vcpiPicToProtected
        mov     esi, [vcpiSwitchLinear]
        mov     ax, 0DE0Ch
        int     67h
        ; The switch came back: failure. The controllers and the pages go back to the server,
        ; or DOS would go on with its interrupts on F0h..FFh and the pages lost until a reboot.
        call    vcpiPicToReal
        call    vcpiExit
        sti
        mov     al, ERROR_VCPI_SWITCH
        ret

; Page-table entry EAX (an index over all 16 tables) <- EDX, and EDX <- entry EAX; real mode.
writePageEntry:
        push    es
        push    eax
        call    pageEntryAddress
        mov     [es:bx], edx
        pop     eax
        pop     es
        ret
readPageEntry:
        push    es
        push    eax
        call    pageEntryAddress
        mov     edx, [es:bx]
        pop     eax
        pop     es
        ret
pageEntryAddress:                       ; ES:BX for entry EAX
        shl     eax, 2
        add     eax, [cs:pageTablesLinear]
        mov     bx, ax
        and     bx, 0Fh
        shr     eax, 4
        mov     es, ax
        ret

; The interrupt controller routines: the server learns the mappings first, then the hardware.
vcpiPicToProtected:
        mov     ax, 0DE0Bh
        mov     bx, MASTER_BASE_PM
        mov     cx, SLAVE_BASE_PM
        call    vcpiCall
        jmp     picHardwareToProtected
vcpiPicToReal:
        mov     ax, 0DE0Bh
        mov     bx, [cs:vcpiSavedMaster]
        mov     cx, [cs:vcpiSavedSlave]
        call    vcpiCall
        mov     bl, [cs:vcpiSavedMaster]
        mov     bh, [cs:vcpiSavedSlave]
        jmp     remapControllers

; A VCPI call from real (virtual-8086) mode or from protected mode: int 67h either way, as
; the server's protected-mode entry is only needed for the switch down.
vcpiCall:
        int     67h
        ret

; Function 2's host exit: every page back to the server, in allocation order.
vcpiExit:
        mov     eax, [cs:vcpiFirstEntry]
.page:  cmp     eax, [cs:vcpiEndEntry]
        jae     .done
        push    eax
        call    readPageEntry
        and     edx, 0FFFFF000h
        mov     ax, 0DE05h
        int     67h
        pop     eax
        inc     eax
        jmp     .page
.done:  ret

; Service E0h for the VCPI host: as modeSwitchReal, with both switches made by the server.
modeSwitchVcpi:
        enterModeSwitch vcpiRealModeReturn
        mov     ax, [cs:interfaceSegment]
        mov     bx, .v86
        call    vcpiDown
.v86:   call    word [cs:picToReal]
        popad
        popf
        retf

; Into virtual-8086 mode at interfaceSegment:BX with SS:SP = DX:CX and the image's segment in
; every data register: a far call to the server's entry with DE0Ch (DS = 20h, interrupts off).
vcpiDown:
        movzx   eax, word [cs:imageSegment]
        push    eax                     ; GS
        push    eax                     ; FS
        push    eax                     ; DS
        push    eax                     ; ES
        movzx   esi, dx
        push    esi                     ; SS
        movzx   esi, cx
        push    esi                     ; ESP
        push    dword 0                 ; EFLAGS (reserved)
        movzx   esi, word [cs:interfaceSegment]
        push    esi                     ; CS
        movzx   esi, bx
        push    esi                     ; EIP
        mov     si, SEL_ZERO
        mov     ds, si
        mov     ax, 0DE0Ch
        call    far dword [cs:vcpiEntry]

; The routine is done: up again through DE0Ch, the caller's stack kept across the switch.
vcpiRealModeReturn:
        leaveRoutine
        push    cs
        pop     ds
        mov     [vcpiReturnEsp], ecx
        mov     [vcpiReturnSs], bx
        call    word [picToProtected]
        push    cs
        pop     ds
        mov     dword [vcpiSwitch + VCPI_EIP], vcpiUp
        mov     esi, [vcpiSwitchLinear]
        mov     ax, 0DE0Ch
        int     67h
vcpiUp:
        mov     ax, SEL_INTERFACE
        mov     ds, ax
        mov     dword [vcpiSwitch + VCPI_EIP], protectedModeEntry
        mov     bx, [vcpiReturnSs]
        mov     ecx, [vcpiReturnEsp]
        jmp     returnToCaller

; Function 2 under VCPI: down through the server onto the interface's stack.
leaveDownVcpi:
        mov     dx, [cs:loadSegment]
        mov     cx, STACK_SIZE
        mov     bx, leftProtectedMode
        jmp     vcpiDown
