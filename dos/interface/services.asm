; Services E1h..E7h (16-bit code behind 32-bit trap gates; they return with IRETD). Each
; preserves every register but its outputs.

; E1h: AL = vector, BX = selector, EDX = offset. The gate's kind stays.
serviceSetVector:
        pushf
        cli
        push    ds
        push    di
        push    ax
        mov     di, SEL_INTERFACE
        mov     ds, di
        movzx   di, al
        shl     di, 3
        mov     [idt + di], dx
        mov     [idt + di + 2], bx
        push    edx
        shr     edx, 16
        mov     [idt + di + 6], dx
        pop     edx
        pop     ax
        pop     di
        pop     ds
        popf
        iretd

; E2h: AL = vector -> BX = selector, EDX = offset.
serviceGetVector:
        push    ds
        push    di
        mov     di, SEL_INTERFACE
        mov     ds, di
        movzx   di, al
        shl     di, 3
        mov     dx, [idt + di + 6]
        shl     edx, 16
        mov     dx, [idt + di]
        mov     bx, [idt + di + 2]
        pop     di
        pop     ds
        iretd

; E3h: AX = 2274h, EBX = data-space base, ECX = its limit, ESI = free descriptors, EDI = the
; page tables' linear address, EDX = flags.
serviceInformation:
        push    ds
        mov     ax, SEL_INTERFACE
        mov     ds, ax
        mov     ebx, [dataSpaceBase]
        mov     ecx, [dataSpaceLimit]
        mov     esi, FREE_DESCRIPTORS
        movzx   eax, byte [descriptorsOut]
        sub     esi, eax
        mov     edi, [pageTablesLinear]
        movzx   edx, byte [hostType]
        or      dl, 4
        cmp     dword [dmaLinear], 0
        je      .noDma
        or      dl, 8
.noDma: test    esi, esi
        jz      .noneFree
        or      dl, 10h
.noneFree:
        mov     al, [processorType]
        shl     al, 5
        or      dl, al
        or      dl, [fpuFlag]
        mov     eax, 2274h
        pop     ds
        iretd

; E4h: ESI = base, ECX = limit, AL = kind (0 data, 1 16-bit code, 2 32-bit code, 3 TSS) ->
; AX = the new selector (68h, 70h, ... E0h in turn), or 0 when all 16 are taken. Changes the
; upper half of EAX, BX and DI as well.
serviceAllocateDescriptor:
        push    ds
        mov     bx, SEL_INTERFACE
        mov     ds, bx
        movzx   bx, byte [descriptorsOut]
        cmp     bx, FREE_DESCRIPTORS
        jb      .free
        xor     eax, eax
        pop     ds
        iretd
.free:  inc     byte [descriptorsOut]
        shl     bx, 3
        add     bx, SEL_FIRST_FREE
        mov     di, bx
        movzx   bx, al
        and     bx, 3
        shl     bx, 1
        mov     ax, [cs:.kinds + bx]
        call    writeDescriptor
        movzx   eax, di
        pop     ds
        iretd
.kinds: dw      ACCESS_DATA, ACCESS_CODE, (FLAG_32BIT << 8) | ACCESS_CODE, ACCESS_TSS

; E5h: ESI = the DMA page's linear address, EDI = its physical one (0 when there is none).
serviceDmaPage:
        push    ds
        push    word SEL_INTERFACE
        pop     ds
        mov     esi, [dmaLinear]
        mov     edi, [dmaPhysical]
        pop     ds
        iretd

; The page-table entry of linear ESI: DS:EBX (DS = the zero-based selector). Uses EBX.
pageEntryOf:
        push    word SEL_INTERFACE
        pop     ds
        mov     ebx, esi
        shr     ebx, 12
        shl     ebx, 2
        add     ebx, [pageTablesLinear]
        push    word SEL_ZERO
        pop     ds
        ret

; E6h: ESI = a page-aligned linear address, AL = the new low byte of its page-table entry.
serviceSetPageFlags:
        push    ds
        push    ebx
        call    pageEntryOf
        mov     [ebx], al
        pop     ebx
        pop     ds
        iretd

; E7h: ESI = page-aligned linear, EDI = page-aligned physical, ECX = pages: page k's entry gets
; the frame EDI + 4096k and keeps its flags.
serviceMapPhysical:
        push    ds
        push    eax
        push    ebx
        push    ecx
        push    esi
        push    edi
        jecxz   .done
.page:  call    pageEntryOf
        mov     eax, [ebx]
        and     eax, 0FFFh
        or      eax, edi
        mov     [ebx], eax
        add     esi, 1000h
        add     edi, 1000h
        dec     ecx
        jnz     .page
.done:  pop     edi
        pop     esi
        pop     ecx
        pop     ebx
        pop     eax
        pop     ds
        iretd
