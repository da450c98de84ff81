; Building the IDT, the GDT and the TSS, the common switch of the raw and XMS hosts, and the
; protected-mode entry.

; Every gate at its own reflection stub, selector 30h: trap gates for 00h..EFh, interrupt gates
; for F0h..FFh.
buildIdt:
        push    es
        push    ds
        pop     es
        mov     di, idt
        mov     ax, reflectionStubs
        xor     cx, cx
.gate:  stosw                           ; offset 0..15
        push    ax
        mov     ax, SEL_CODE16
        stosw
        mov     ax, GATE_TRAP32 << 8
        cmp     cx, 0F0h
        jb      .kind
        mov     ax, GATE_INTERRUPT32 << 8
.kind:  stosw
        xor     ax, ax
        stosw                           ; offset 16..31
        pop     ax
        add     ax, 4
        inc     cx
        cmp     cx, 256
        jb      .gate
        pop     es
        ret

; Writes descriptor DI of the GDT (DS = the interface): ESI = base, ECX = limit, AL = access
; byte, AH = flags nibble (FLAG_32BIT). Limits of 1 MB and more count 4 KB pages; code and data
; carry the available bit.
writeDescriptor:
        push    eax
        push    ecx
        cmp     al, ACCESS_TSS
        je      .noAvailable
        or      ah, FLAG_AVAILABLE
.noAvailable:
        cmp     ecx, 100000h
        jb      .bytes
        shr     ecx, 12
        or      ah, FLAG_PAGES
.bytes: mov     [gdt + di], cx          ; limit 0..15
        mov     [gdt + di + 2], si      ; base 0..15
        push    esi
        shr     esi, 16
        mov     bx, si
        mov     [gdt + di + 4], bl      ; base 16..23
        mov     [gdt + di + 5], al      ; access
        shr     ecx, 16
        and     cl, 0Fh
        shl     ah, 4
        or      cl, ah
        mov     [gdt + di + 6], cl      ; flags, limit 16..19
        mov     [gdt + di + 7], bh      ; base 24..31
        pop     esi
        pop     ecx
        pop     eax
        ret

; The GDT of the raw and XMS hosts and of the VCPI host (48h..58h are the server's).
;
; The 32-bit program's code (08h) and image (18h) descriptors reach 4 GB and carry the 32-bit
; bit: compiled code runs with DS = ES = SS = 18h on a stack in its image and reaches the data
; space and low memory at offsets from the image.
buildGdt:
        mov     di, SEL_CODE32
        mov     esi, [imageLinear]
        mov     ecx, 0FFFFFFFFh
        mov     ax, (FLAG_32BIT << 8) | ACCESS_CODE
        call    writeDescriptor
        mov     di, SEL_DATA_SPACE
        mov     esi, [dataSpaceBase]
        mov     ecx, [dataSpaceLimit]
        mov     ax, (FLAG_32BIT << 8) | ACCESS_DATA
        call    writeDescriptor
        mov     di, SEL_IMAGE
        mov     esi, [imageLinear]
        mov     ecx, 0FFFFFFFFh
        mov     ax, (FLAG_32BIT << 8) | ACCESS_DATA
        call    writeDescriptor
        mov     di, SEL_ZERO
        xor     esi, esi
        mov     ecx, 0FFFFFFFFh
        mov     ax, (FLAG_32BIT << 8) | ACCESS_DATA
        call    writeDescriptor
        mov     di, SEL_STACK
        mov     esi, [stackLinear]
        mov     ecx, STACK_SIZE - 1
        mov     ax, ACCESS_DATA
        call    writeDescriptor
        mov     di, SEL_CODE16
        mov     esi, [interfaceLinear]
        mov     ecx, (IMAGE_PARAGRAPH - INTERFACE_PARAGRAPH) * 16 - 1
        mov     ax, ACCESS_CODE
        call    writeDescriptor
        mov     di, SEL_INTERFACE
        mov     ax, ACCESS_DATA
        call    writeDescriptor
        mov     di, SEL_TSS
        mov     esi, [interfaceLinear]
        add     esi, tss
        mov     ecx, 67h
        mov     ax, ACCESS_TSS
        call    writeDescriptor
        mov     di, SEL_REAL
        xor     esi, esi
        mov     ecx, 0FFFFh
        mov     ax, ACCESS_DATA
        call    writeDescriptor
        ret

; The TSS: ring-0 stack 28h at the stack pointer of the switch; no I/O permission map.
buildTss:
        mov     word [tss + TSS_SS0], SEL_STACK
        movzx   eax, sp
        mov     [tss + TSS_ESP0], eax
        mov     word [tss + TSS_IO_MAP], 68h
        ret

; Raw and XMS: tables, DMA page, then into protected mode with paging.
commonSwitch:
        call    buildIdt
        call    buildGdt
        call    buildTss
        call    chooseDmaPage
        cli
        call    [picToProtected]
        lidt    [idtPseudo]
        lgdt    [gdtPseudo]
        mov     eax, [pageDirectoryLinear]
        mov     cr3, eax
        mov     eax, cr0
        or      eax, 80000001h
        mov     cr0, eax
        jmp     SEL_CODE16:protectedModeEntry

; The interface's protected-mode entry (16-bit code, selector 30h), from every host.
protectedModeEntry:
        mov     ax, SEL_ZERO
        mov     gs, ax
        mov     ax, SEL_INTERFACE
        mov     ds, ax
        mov     ax, SEL_IMAGE
        mov     fs, ax
        mov     ax, SEL_STACK
        mov     ss, ax
        movzx   esp, sp
        cmp     byte [hostType], HOST_VCPI
        je      .taskLoaded                 ; the server's switch loaded TR already
        mov     ax, SEL_TSS
        ltr     ax
.taskLoaded:
        ; E1h first, its gate written directly; then the others through it.
        mov     eax, serviceSetVector
        mov     [idt + 0E1h * 8], ax
        mov     bx, SEL_CODE16
        mov     al, 0E2h
        mov     edx, serviceGetVector
        int     0E1h
        mov     al, 0E0h
        movzx   edx, word [modeSwitchService]
        int     0E1h
        mov     al, 0E3h
        mov     edx, serviceInformation
        int     0E1h
        mov     al, 0E4h
        mov     edx, serviceAllocateDescriptor
        int     0E1h
        mov     al, 0E5h
        mov     edx, serviceDmaPage
        int     0E1h
        mov     al, 0E6h
        mov     edx, serviceSetPageFlags
        int     0E1h
        mov     al, 0E7h
        mov     edx, serviceMapPhysical
        int     0E1h
        mov     al, 0F0h
        mov     edx, defaultMasterHandler
.master:
        int     0E1h
        inc     al
        cmp     al, 0F8h
        jb      .master
        mov     edx, defaultSlaveHandler
.slave: int     0E1h
        inc     al
        jnz     .slave
        xor     al, al
        mov     edx, exceptionEntries
.exception:
        int     0E1h
        add     edx, EXCEPTION_ENTRY_BYTES
        inc     al
        cmp     al, 10h
        jb      .exception

        push    dword SEL_CODE32
        push    dword [entryOffset]
        mov     ax, SEL_DATA_SPACE
        mov     ds, ax
        mov     es, ax
        o32 retf                        ; far to 08h:entry, interrupts still disabled
