; The set-up: paging, then the first host whose detection succeeds. Entered with DS = CS and
; EAX = the 32-bit entry offset; returns only on failure, with AL = the error code.

setup:
        cmp     byte [processor386], 0
        jne     .is386
        mov     al, ERROR_NO_386
        ret
.is386:
        mov     [entryOffset], eax
        mov     byte [descriptorsOut], 0
        mov     word [vcpiSwitch + VCPI_LDT], 0
        mov     word [vcpiSwitch + VCPI_TR], SEL_TSS
        ; The pseudo-descriptors' bases and the far jumps that carry segment constants.
        mov     eax, [interfaceLinear]
        add     eax, gdt
        mov     [gdtPseudo + 2], eax
        mov     eax, [interfaceLinear]
        add     eax, idt
        mov     [idtPseudo + 2], eax
        mov     ax, [interfaceSegment]
        mov     [realModeJumpSegment], ax
        mov     [leaveJumpSegment], ax

        call    buildPageTables

        mov     si, hostDrivers
.nextHost:
        mov     ax, [si]
        cmp     ax, 0FFFFh
        je      .noHost
        push    si
        call    ax                      ; detect: carry clear when the host is there
        pop     si
        jnc     .found
        add     si, 6
        jmp     .nextHost
.found:
        mov     ax, [si + 4]
        mov     [modeSwitchService], ax
        jmp     word [si + 2]           ; init: switches to protected mode or fails with AL

.noHost:
        mov     al, ERROR_NO_HOST
        ret

; Detect, init, mode-switch service; tried in this order.
hostDrivers:
        dw      vcpiDetect, vcpiInit, modeSwitchVcpi
        dw      xmsDetect, xmsInit, modeSwitchReal
        dw      rawDetect, rawInit, modeSwitchReal
        dw      0FFFFh

; The page tables at the first 4 KB boundary of their area, the page directory at the first one
; of its own; 16 tables mapping 0..64 MB linear = physical, all entries present, writable, user.
buildPageTables:
        push    es
        movzx   eax, word [pageAreaSegment]
        shl     eax, 4
        add     eax, 0FFFh
        and     eax, 0FFFFF000h
        mov     [pageTablesLinear], eax
        shr     eax, 4
        mov     es, ax
        xor     di, di
        mov     eax, PAGE_PRESENT_WRITABLE_USER
        mov     cx, PAGE_TABLES * 1024
        cld
.table: stosd
        add     eax, 1000h
        loop    .table

        mov     eax, [interfaceLinear]
        add     eax, pageDirectoryArea + 0FFFh
        and     eax, 0FFFFF000h
        mov     [pageDirectoryLinear], eax
        shr     eax, 4
        mov     es, ax
        xor     di, di
        mov     eax, [pageTablesLinear]
        or      eax, PAGE_PRESENT_WRITABLE_USER
        mov     cx, PAGE_TABLES
.directory:
        stosd
        add     eax, 1000h
        loop    .directory
        xor     eax, eax
        mov     cx, 1024 - PAGE_TABLES
        rep     stosd
        pop     es
        ret

; The DMA page: the page right after the page tables when it lies below 1 MB physical (its
; page-table entry tells), else the first page taken from the VCPI server that does; it gets
; cache-disable and write-through. None: both addresses stay 0.
chooseDmaPage:
        push    es
        mov     dword [dmaLinear], 0
        mov     dword [dmaPhysical], 0
        mov     eax, [pageTablesLinear]
        add     eax, PAGE_TABLES * 1000h
        call    .tryPage
        jnc     .done
        cmp     byte [hostType], HOST_VCPI
        jne     .done
        mov     ebx, [vcpiFirstEntry]
.vcpiPage:
        cmp     ebx, [vcpiEndEntry]
        jae     .done
        mov     eax, ebx
        shl     eax, 12
        push    ebx
        call    .tryPage
        pop     ebx
        jnc     .done
        inc     ebx
        jmp     .vcpiPage
.done:  pop     es
        ret

; EAX = a linear address: carry clear and the page chosen when its frame is below 1 MB.
.tryPage:
        mov     edx, eax
        shr     edx, 12
        shl     edx, 2
        add     edx, [pageTablesLinear]
        mov     ecx, edx
        shr     ecx, 4
        mov     es, cx
        and     edx, 0Fh
        mov     ecx, [es:edx]
        mov     esi, ecx
        and     esi, 0FFFFF000h
        cmp     esi, 100000h
        jae     .notBelow
        or      byte [es:edx], PAGE_CACHE_OFF
        mov     [dmaLinear], eax
        mov     [dmaPhysical], esi
        clc
        ret
.notBelow:
        stc
        ret
