; A VCPI client for the server's tests: it asks for the server and its mappings, takes the
; server's first page table and descriptors, borrows pages and maps them behind the server's
; entries, switches to protected mode and back twice, fills and checks the borrowed run there,
; and gives every page back. Each step prints one line; the exit code says how far it came:
; 0 all done, 2 no VCPI server, 4 DE0Ah failed, 5 DE0Ch returned, 6 a check failed.
;
; VCPITEST /T times mode switches instead: round trips through the server (up with DE0Ch,
; down through its protected-mode entry), or without a server plain CR0 round trips from real
; mode, counted in BIOS timer ticks (18.2 Hz).

        cpu     386
        org     100h

%include "selectors.inc"
%include "v86_frame.inc"

pageCount       equ 64
vcpiTimedTrips  equ 100000
rawTimedTrips   equ 1000000
serverSelector  equ 48h

        bits    16
start:
        mov     ax, cs
        movzx   eax, ax
        shl     eax, 4
        mov     [linearBase], eax
        mov     [programSegment], cs
        movzx   cx, byte [80h]          ; /T in the command tail: time the switches
        mov     di, 81h
        mov     al, '/'
.option:
        jcxz    .options
        repne   scasb
        jne     .options
        mov     ah, [di]
        and     ah, 0DFh
        cmp     ah, 'T'
        jne     .option
        mov     byte [timingMode], 1
.options:

        ; DE00h: is there a server?
        xor     ax, ax
        mov     es, ax
        cmp     dword [es:67h * 4], 0
        push    cs
        pop     es
        je      .noServer
        mov     ax, 0DE00h
        int     67h
        or      ah, ah
        jz      .present
.noServer:
        cmp     byte [timingMode], 0
        jne     near rawTiming
        mov     dx, textNoServer
        mov     al, 2
        jmp     finish
.present:
        mov     dx, textPresent
        call    print
        mov     ax, bx
        call    printHexWord
        call    lineEnd

        ; DE0Ah: the controllers' mappings
        mov     ax, 0DE0Ah
        int     67h
        or      ah, ah
        jz      .mappings
        mov     dx, textMappingsFailed
        mov     al, 4
        jmp     finish
.mappings:
        mov     [serverMaster], bl
        mov     [serverSlave], cl
        mov     dx, textMappings
        call    print
        mov     ax, bx
        call    printHexWord
        mov     dl, ' '
        call    printChar
        mov     ax, cx
        call    printHexWord
        call    lineEnd
        ; DE0Bh both ways, read back in between
        mov     ax, 0DE0Bh
        mov     bx, 0F0h
        mov     cx, 0F8h
        int     67h
        mov     ax, 0DE0Ah
        int     67h
        cmp     bx, 0F0h
        jne     near checkFailed
        cmp     cx, 0F8h
        jne     near checkFailed
        mov     ax, 0DE0Bh
        movzx   bx, byte [serverMaster]
        movzx   cx, byte [serverSlave]
        int     67h

        ; DE03h: free pages before
        mov     ax, 0DE03h
        int     67h
        mov     [freeBefore], edx

        ; the page directory and first page table, 4 KB aligned
        mov     eax, [linearBase]
        add     eax, tableArea + 0FFFh
        and     eax, 0FFFFF000h
        mov     [directoryLinear], eax
        sub     eax, [linearBase]
        mov     [directoryOffset], ax
        add     ax, 1000h
        mov     [tableOffset], ax

        ; DE01h: the server's entries and descriptors
        mov     di, [tableOffset]
        mov     si, gdt + serverSelector
        mov     ax, 0DE01h
        int     67h
        or      ah, ah
        jnz     near checkFailed
        mov     [serverEntry], ebx
        mov     word [serverEntry + 4], serverSelector
        mov     [firstFreeEntry], di
        ; the rest of the table: not present
        mov     cx, [tableOffset]
        add     cx, 1000h
        sub     cx, di
        shr     cx, 2
        xor     eax, eax
        rep     stosd
        mov     ax, [firstFreeEntry]
        sub     ax, [tableOffset]
        shr     ax, 2
        mov     [firstFreeIndex], ax
        mov     dx, textServerEntries
        call    print
        mov     ax, [firstFreeIndex]
        call    printHexWord
        call    lineEnd

        ; DE04h: borrow pages into the entries behind the server's
        mov     di, [firstFreeEntry]
        mov     si, physicalPages
        mov     cx, pageCount
.borrow:
        push    cx
        mov     ax, 0DE04h
        int     67h
        pop     cx
        or      ah, ah
        jnz     near checkFailed
        mov     [si], edx
        add     si, 4
        or      edx, 7
        mov     [di], edx
        add     di, 4
        loop    .borrow
        ; how many neighbours in linear order are neighbours in physical memory too
        mov     si, physicalPages
        mov     cx, pageCount - 1
        xor     bx, bx
.neighbours:
        mov     eax, [si]
        add     eax, 1000h
        cmp     eax, [si + 4]
        jne     .apart
        inc     bx
.apart:
        add     si, 4
        loop    .neighbours
        mov     dx, textScattered
        cmp     bx, pageCount / 4
        jb      .scatterReported
        mov     dx, textContiguous
.scatterReported:
        call    print

        ; physical addresses of the directory and the table (DE06h)
        mov     cx, [directoryOffset]
        movzx   ecx, cx
        add     ecx, [linearBase]
        shr     ecx, 12
        mov     ax, 0DE06h
        int     67h
        or      ah, ah
        jnz     near checkFailed
        mov     [switchCr3], edx
        mov     ecx, [directoryLinear]
        add     ecx, 1000h
        shr     ecx, 12
        mov     ax, 0DE06h
        int     67h
        or      dl, 7
        mov     di, [directoryOffset]
        mov     [di], edx
        add     di, 4
        mov     cx, 1023
        xor     eax, eax
        rep     stosd

        call    buildTables

        mov     dword [tripsLeft], 2
        cmp     byte [timingMode], 0
        je      .untimed
        mov     dword [tripsLeft], vcpiTimedTrips
.untimed:
        call    readTicks
        mov     [ticksBefore], eax
.roundTrip:
        mov     [v86StackPointer], sp
        cli
        mov     esi, [linearBase]
        add     esi, switchStructure
        mov     ax, 0DE0Ch
        int     67h
        ; only a server that refuses the switch comes back here
        sti
        mov     dx, textSwitchReturned
        mov     al, 5
        jmp     finish
backInV86:
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, [v86StackPointer]
        sti
        dec     dword [tripsLeft]
        jnz     start.roundTrip
        cmp     byte [timingMode], 0
        je      .checkRun
        mov     dx, textVcpiTrips
        mov     eax, vcpiTimedTrips
        call    reportTiming
        jmp     .giveBackPages
.checkRun:

        mov     dx, textRunChecked
        cmp     byte [runCorrect], 1
        jne     near checkFailed
        call    print
        mov     edx, [freeBefore]
        sub     edx, [freeInProtectedMode]
        cmp     edx, pageCount
        jne     near checkFailed
        mov     dx, textFreeCount
        call    print

        ; DE05h: every page back, and a page that was never lent refused
.giveBackPages:
        mov     si, physicalPages
        mov     cx, pageCount
.giveBack:
        push    cx
        mov     edx, [si]
        mov     ax, 0DE05h
        int     67h
        pop     cx
        or      ah, ah
        jnz     near checkFailed
        add     si, 4
        loop    .giveBack
        mov     edx, [physicalPages]
        mov     ax, 0DE05h
        int     67h
        or      ah, ah
        jz      near checkFailed
        mov     ax, 0DE03h
        int     67h
        cmp     edx, [freeBefore]
        jne     near checkFailed
        mov     dx, textGivenBack
        xor     al, al
        jmp     finish

; Plain round trips from real mode into protected mode and back, without paging.
rawTiming:
        call    buildTables
        lgdt    [gdtPointer]
        mov     dword [tripsLeft], rawTimedTrips
        call    readTicks
        mov     [ticksBefore], eax
.trip:
        cli
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword codeSelector:rawProtected
rawReal:
        mov     ax, cs
        mov     ds, ax
        sti
        dec     dword [tripsLeft]
        jnz     rawTiming.trip
        mov     dx, textRawTrips
        mov     eax, rawTimedTrips
        call    reportTiming
        xor     al, al
        mov     dx, textLineEnd
        jmp     finish

; DX = the text, EAX = the trips: "TEXT N round trips in T ticks".
reportTiming:
        push    eax
        call    print
        pop     eax
        call    printDecimal
        mov     dx, textTripsIn
        call    print
        call    readTicks
        sub     eax, [ticksBefore]
        call    printDecimal
        mov     dx, textTicks
        jmp     print

; EAX = the BIOS tick count.
readTicks:
        push    es
        xor     ax, ax
        mov     es, ax
        mov     eax, [es:46Ch]
        pop     es
        ret

%include "print_number.inc"
%include "descriptors.inc"

checkFailed:
        mov     dx, textCheckFailed
        mov     al, 6
finish:
        push    ax
        call    print
        pop     ax
        mov     ah, 4Ch
        int     21h

print:
        mov     ah, 9
        int     21h
        ret

lineEnd:
        mov     dx, textLineEnd
        jmp     print

printChar:
        mov     ah, 2
        int     21h
        ret

; AX as four hexadecimal digits.
printHexWord:
        pusha
        mov     bx, ax
        mov     cx, 4
.digit:
        rol     bx, 4
        mov     dl, bl
        and     dl, 0Fh
        add     dl, '0'
        cmp     dl, '9'
        jbe     .out
        add     dl, 'A' - '9' - 1
.out:
        call    printChar
        loop    .digit
        popa
        ret

; GDT, IDT pseudo-descriptor, TSS and the switch structure.
buildTables:
        mov     eax, [linearBase]
        call    makeProgramSegments
        mov     eax, [linearBase]
        add     eax, tss
        mov     di, gdt + tssSelector
        mov     bx, 0089h
        call    makeSegment64k
        mov     word [di], 103          ; the TSS's limit
        mov     word [tss + 102], 104
        mov     eax, [linearBase]
        add     eax, gdt
        mov     [gdtPointer + 2], eax
        mov     eax, [linearBase]
        add     eax, idtPointer
        mov     [switchIdt], eax
        mov     eax, [linearBase]
        add     eax, gdtPointer
        mov     [switchGdt], eax
        mov     word [switchLdt], 0
        mov     word [switchTr], tssSelector
        mov     dword [switchEip], protectedEntry
        mov     word [switchCs], codeSelector
        ret

        bits    32
; Half of a plain round trip: back to real mode at once.
rawProtected:
        mov     ax, dataSelector
        mov     ds, ax
        jmp     code16Selector:.code16
        bits    16
.code16:
        mov     ax, real16Selector
        mov     ds, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        push    word [programSegment]
        push    word rawReal
        retf
        bits    32

; In protected mode with the client's tables; interrupts disabled.
protectedEntry:
        mov     ax, dataSelector
        mov     ds, ax
        mov     ss, ax
        mov     esp, protectedStackTop
        mov     ax, flatSelector
        mov     es, ax
        cmp     byte [timingMode], 0
        jne     .down
        ; fill the borrowed run and read it back
        movzx   edi, word [firstFreeIndex]
        shl     edi, 12
        mov     ecx, pageCount * 1024
        mov     eax, 12345678h
.fill:
        mov     [es:edi], eax
        add     edi, 4
        imul    eax, eax, 69069
        inc     eax
        loop    .fill
        movzx   edi, word [firstFreeIndex]
        shl     edi, 12
        mov     ecx, pageCount * 1024
        mov     eax, 12345678h
        mov     byte [runCorrect], 1
.check:
        cmp     [es:edi], eax
        je      .same
        mov     byte [runCorrect], 0
.same:
        add     edi, 4
        imul    eax, eax, 69069
        inc     eax
        loop    .check
        ; DE03h through the protected-mode entry
        mov     ax, 0DE03h
        call    far [serverEntry]
        mov     [freeInProtectedMode], edx
        ; down to virtual-8086 mode
.down:
        pushV86Frame 0, backInV86       ; EFLAGS: the server's business
        mov     ax, flatSelector
        mov     ds, ax
        mov     ax, 0DE0Ch
        call    far [ss:serverEntry]
        ; not reached

        bits    16
textNoServer    db "vcpi client: no VCPI server", 13, 10, "$"
textPresent     db "vcpi client: server version $"
textMappingsFailed db "vcpi client: the controller mappings are not reported", 13, 10, "$"
textMappings    db "vcpi client: controller mappings $"
textServerEntries db "vcpi client: first free page-table entry $"
textScattered   db "vcpi client: pages scattered in physical memory", 13, 10, "$"
textContiguous  db "vcpi client: pages physically contiguous", 13, 10, "$"
textSwitchReturned db "vcpi client: the switch to protected mode returned", 13, 10, "$"
textRunChecked  db "vcpi client: borrowed run written and read in protected mode, twice", 13, 10, "$"
textFreeCount   db "vcpi client: free pages counted in protected mode", 13, 10, "$"
textGivenBack   db "vcpi client: every page given back", 13, 10, "$"
textCheckFailed db "vcpi client: a check failed", 13, 10, "$"
textLineEnd     db 13, 10, "$"
textVcpiTrips   db "vcpi client: VCPI $"
textRawTrips    db "vcpi client: raw $"
textTripsIn     db " round trips in $"
textTicks       db " ticks", 13, 10, "$"

        align   8
gdt             times 12 dq 0
gdtEnd:
gdtPointer      dw gdtEnd - gdt - 1
                dd 0
idtPointer      dw 0
                dd 0
        align   4
switchStructure:
switchCr3       dd 0
switchGdt       dd 0
switchIdt       dd 0
switchLdt       dw 0
switchTr        dw 0
switchEip       dd 0
switchCs        dw 0
        align   4
serverEntry     dd 0
                dw 0
linearBase      dd 0
directoryLinear dd 0
freeBefore      dd 0
freeInProtectedMode dd 0
tripsLeft       dd 0
ticksBefore     dd 0
timingMode      db 0
programSegment  dw 0
directoryOffset dw 0
tableOffset     dw 0
firstFreeEntry  dw 0
firstFreeIndex  dw 0
v86StackPointer dw 0
serverMaster    db 0
serverSlave     db 0
runCorrect      db 0
        align   4
physicalPages   times pageCount dd 0
tss             times 104 db 0
protectedStack  times 1024 db 0
protectedStackTop:
tableArea:
