; A small VCPI server for the tests: it puts the machine into protected mode with paging, runs
; DOS in virtual-8086 mode and starts the program named on its command line there, so that
; the program finds a VCPI server as under a 1990s memory manager. After the program ends it
; returns the machine to real mode and reports what it lent and whether it all came back.
;
;   VCPISRV [/N] [/A] [/C] [/W] PROGRAM [ARGUMENTS]
;     /N  answer no VCPI call (DE00h reports AH = 84h), as a memory manager without VCPI
;     /A  function DE0Ah (interrupt controller mappings) fails
;     /C  function DE0Ch from virtual-8086 mode returns instead of switching
;     /W  DE01h lends the whole first page table (4 MB), as some managers do, so that a
;         client's 16 tables hold 60 MB: fewer than DOSBox's 63 MB can offer
;
; Exit code: the program's, or FFh when the server itself could not start or saw a fault.
;
; The monitor (ring 0, 32-bit):
; - every software interrupt of the virtual-8086 program faults (all gates have privilege 0
;   and IOPL is 3), so #GP with an IDT error code names the vector: INT 67h with AH = DEh is
;   a VCPI call, everything else is reflected to the real-mode handler in the interrupt table;
; - the interrupt controllers sit at 50h/58h, clear of the processor exceptions; their lines
;   are reflected to the real-mode vectors 08h..0Fh and 70h..77h; other vectors that a client
;   left programmed are reflected to the same vector;
; - exceptions 00h..07h of the virtual-8086 program go to its real-mode handlers (a program
;   that probes for instructions hooks interrupt 6); HLT is skipped; anything else is a fault
;   that ends the run with a report;
; - the I/O permission map is present and empty, so every port is open to DOS and programs.
;
; VCPI functions served: DE00h..DE06h, DE07h, DE0Ah, DE0Bh, DE0Ch both ways; DE03h..DE05h
; also through the protected-mode entry. DE0Ch up keeps the client's stack pointer (its SP,
; zero-extended in ESP; SS is the client's to load), so that an entry that reloads SS and goes
; on with the stack it had in virtual-8086 mode finds it. Pages come from the largest XMS block (or from the
; BIOS extended memory above the HMA without XMS) and are handed out in a scattered order, so
; that a client sees linear contiguity built from physically scattered pages.

        cpu     386
        org     100h

%include "selectors.inc"
%include "v86_frame.inc"

masterBase      equ 50h         ; where this server keeps the interrupt controllers
slaveBase       equ 58h
firstMegabyteEntries equ 272    ; page-table entries lent to a client: 1 MB and the HMA
poolPageLimit   equ 16384       ; 64 MB at most
scatterStride   equ 613         ; a prime: consecutive allocations land far apart

tssIoMapOffset  equ 104
tssLimit        equ tssIoMapOffset + 8192       ; the last byte holds the FFh terminator

flagCarry       equ 1
flagTrap        equ 100h
flagInterrupt   equ 200h
flagVm          equ 20000h
v86Flags        equ flagVm | 3000h | 2          ; VM, IOPL 3, interrupts still off

        bits    16
start:
        mov     sp, stackTop
        cld
        mov     di, bssStart
        mov     cx, programEnd - bssStart
        xor     al, al
        rep     stosb
        mov     [programSegment], cs
        mov     ax, cs
        movzx   eax, ax
        shl     eax, 4
        mov     [linearBase], eax

        smsw    ax
        test    al, 1
        jz      .realMode
        mov     dx, textAlreadyProtected
        jmp     failStart
.realMode:
        call    parseCommandLine
        jc      .usage
        call    shrinkMemory
        call    findPagePool
        jc      .noPool
        call    enableA20
        call    buildTables
        call    enterV86
        ; now in virtual-8086 mode
        sti
        mov     dx, textActive
        call    print
        call    runProgram
        mov     [programExitCode], al
        cmp     byte [sawFault], 0      ; a fault has already left virtual-8086 mode
        jne     .reported
        mov     ax, 0DEFFh              ; private: leave virtual-8086 mode for good
        int     67h
        ; back in real mode
.reported:
        call    report
        call    releasePagePool
        mov     al, [programExitCode]
        cmp     byte [sawFault], 0
        je      .exit
        mov     al, 0FFh
.exit:
        mov     ah, 4Ch
        int     21h
.usage:
        mov     dx, textUsage
        jmp     failStart
.noPool:
        mov     dx, textNoMemory
failStart:
        call    print
        mov     ax, 4CFFh
        int     21h

; DS:DX = a "$"-terminated text.
print:
        mov     ah, 9
        int     21h
        ret

; Options, then the program's path (zero-terminated in place) and the rest as its command tail.
parseCommandLine:
        mov     si, 81h
        movzx   bx, byte [80h]
        mov     byte [si + bx], 0
.skip:
        lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 9
        je      .skip
        cmp     al, '/'
        jne     .path
        lodsb
        and     al, 0DFh
        cmp     al, 'N'
        jne     .notN
        mov     byte [optionNoVcpi], 1
        jmp     .skip
.notN:
        cmp     al, 'A'
        jne     .notA
        mov     byte [optionFailMappings], 1
        jmp     .skip
.notA:
        cmp     al, 'C'
        jne     .notC
        mov     byte [optionSwitchReturns], 1
        jmp     .skip
.notC:
        cmp     al, 'W'
        jne     .bad
        mov     word [lentEntries], 1024
        jmp     .skip
.path:
        or      al, al
        jz      .bad
        dec     si
        mov     [programPath], si
.pathEnd:
        lodsb
        or      al, al
        jz      .noTail
        cmp     al, ' '
        jne     .pathEnd
        mov     byte [si - 1], 0
        jmp     .tail
.noTail:
        dec     si
.tail:
        ; the tail keeps its leading blank, as DOS passes it
        mov     di, commandTail + 1
        mov     byte [di], ' '
        inc     di
        xor     cx, cx
.copyTail:
        lodsb
        or      al, al
        jz      .tailDone
        stosb
        inc     cx
        cmp     cx, 120
        jb      .copyTail
.tailDone:
        mov     byte [di], 13
        inc     cl
        mov     [commandTail], cl
        clc
        ret
.bad:
        stc
        ret

; Keeps only this program's memory, so that the program it starts can be loaded.
shrinkMemory:
        mov     bx, programEnd + 15     ; the PSP, the file and the tables, in paragraphs
        shr     bx, 4
        mov     ah, 4Ah
        push    cs
        pop     es
        int     21h
        ret

; The pages to lend: the largest XMS block, locked, or the BIOS extended memory above the HMA.
findPagePool:
        mov     ax, 4300h
        int     2Fh
        cmp     al, 80h
        jne     .bios
        mov     ax, 4310h
        int     2Fh
        mov     [xmsEntry], bx
        mov     [xmsEntry + 2], es
        push    cs
        pop     es
        mov     ah, 08h
        call    far [xmsEntry]
        or      ax, ax
        jz      .none
        mov     [xmsKilobytes], ax
        mov     dx, ax
        mov     ah, 09h
        call    far [xmsEntry]
        or      ax, ax
        jz      .none
        mov     [xmsHandle], dx
        mov     ah, 0Ch
        call    far [xmsEntry]
        or      ax, ax
        jz      .none
        mov     byte [xmsLocked], 1
        shl     edx, 16
        mov     dx, bx
        movzx   ecx, word [xmsKilobytes]
        shl     ecx, 10
        add     ecx, edx                ; end of the block
        jmp     .range
.bios:
        mov     ah, 88h
        int     15h
        jc      .none
        movzx   ecx, ax
        shl     ecx, 10
        add     ecx, 100000h
        mov     edx, 110000h
.range:
        add     edx, 0FFFh
        and     edx, 0FFFFF000h
        and     ecx, 0FFFFF000h
        cmp     ecx, edx
        jbe     .none
        mov     [poolBase], edx
        sub     ecx, edx
        shr     ecx, 12
        cmp     ecx, poolPageLimit
        jbe     .count
        mov     ecx, poolPageLimit
.count:
        mov     [poolPages], ecx
        mov     [freePages], ecx
        clc
        ret
.none:
        stc
        ret

releasePagePool:
        cmp     byte [xmsLocked], 0
        je      .done
        mov     dx, [xmsHandle]
        mov     ah, 0Dh
        call    far [xmsEntry]
        mov     dx, [xmsHandle]
        mov     ah, 0Ah
        call    far [xmsEntry]
        mov     ah, 04h                 ; global disable A20, as it was
        call    far [xmsEntry]
.done:
        ret

; Lent pages lie above 1 MB: the address line 20 must stay on while the server runs.
enableA20:
        cmp     byte [xmsLocked], 0
        je      .port92
        mov     ah, 03h
        call    far [xmsEntry]
        ret
.port92:
        in      al, 92h
        or      al, 2
        and     al, 0FEh
        out     92h, al
        ret

; Page directory, first page table (identity map of 0..4 MB), GDT, IDT, TSS; all at run time,
; since they depend on where DOS loaded the server.
buildTables:
        push    cs
        pop     es
        ; page-aligned area
        mov     eax, [linearBase]
        mov     ebx, tableArea
        add     eax, ebx
        add     eax, 0FFFh
        and     eax, 0FFFFF000h
        mov     [pageDirectoryPhysical], eax
        sub     eax, [linearBase]
        mov     [pageDirectoryOffset], ax
        add     ax, 1000h
        mov     [pageTableOffset], ax
        ; page table: 1024 entries, linear = physical, present, writable, user
        mov     di, ax
        mov     eax, 7
        mov     cx, 1024
.fillTable:
        stosd
        add     eax, 1000h
        loop    .fillTable
        ; page directory: the one table, then nothing
        mov     di, [pageDirectoryOffset]
        mov     eax, [pageDirectoryPhysical]
        add     eax, 1000h + 7
        stosd
        xor     eax, eax
        mov     cx, 1023
        rep     stosd

        ; descriptors
        mov     eax, [linearBase]
        call    makeProgramSegments
        ; the TSS
        mov     eax, [linearBase]
        add     eax, tss
        mov     di, gdt + tssSelector
        mov     word [di], tssLimit & 0FFFFh
        mov     [di + 2], ax
        shr     eax, 16
        mov     [di + 4], al
        mov     byte [di + 5], 89h
        mov     byte [di + 6], (tssLimit >> 16) & 0Fh
        mov     [di + 7], ah
        mov     dword [tss + 4], ring0StackTop
        mov     dword [tss + 8], dataSelector
        mov     word [tss + 102], tssIoMapOffset
        mov     di, tss + tssIoMapOffset
        xor     al, al
        mov     cx, 8192
        rep     stosb
        mov     byte [di], 0FFh
        ; pseudo-descriptors
        mov     eax, [linearBase]
        add     eax, gdt
        mov     [gdtPointer + 2], eax
        mov     eax, [linearBase]
        add     eax, idt
        mov     [idtPointer + 2], eax
        ; interrupt gates, privilege 0: software interrupts from virtual-8086 mode fault
        mov     di, idt
        mov     si, stubTable
        mov     cx, 256
.gate:
        lodsw
        mov     [di], ax
        mov     word [di + 2], codeSelector
        mov     word [di + 4], 8E00h
        mov     word [di + 6], 0
        add     di, 8
        loop    .gate
        ret

; Remaps the controllers to AL (master) and AH (slave), keeping the masks.
remapControllers:
        mov     bx, ax
        in      al, 21h
        mov     cl, al
        in      al, 0A1h
        mov     ch, al
        mov     al, 11h
        out     20h, al
        out     0A0h, al
        mov     al, bl
        out     21h, al
        mov     al, bh
        out     0A1h, al
        mov     al, 4
        out     21h, al
        mov     al, 2
        out     0A1h, al
        mov     al, 1
        out     21h, al
        out     0A1h, al
        mov     al, cl
        out     21h, al
        mov     al, ch
        out     0A1h, al
        ret

enterV86:
        cli
        mov     al, masterBase
        mov     ah, slaveBase
        call    remapControllers
        mov     [v86StackPointer], sp
        lgdt    [gdtPointer]
        lidt    [idtPointer]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword codeSelector:protectedEntry

        bits    32
protectedEntry:
        pushfd                          ; IRET would return to a task with NT set
        and     dword [esp], ~4000h
        popfd
        mov     ax, dataSelector
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     esp, ring0StackTop
        mov     ax, tssSelector
        ltr     ax
        mov     eax, [pageDirectoryPhysical]
        mov     cr3, eax
        mov     eax, cr0
        or      eax, 80000000h
        mov     cr0, eax
        jmp     .paged
.paged:
        pushV86Frame v86Flags, .inV86
        iretd
        bits    16
.inV86:
        ret                             ; back to start, now in virtual-8086 mode

; Starts the program with DOS and returns its exit code in AL.
runProgram:
        mov     [savedStackPointer], sp
        mov     ax, cs
        mov     [parameterBlock + 4], ax
        mov     [parameterBlock + 8], ax
        mov     [parameterBlock + 12], ax
        mov     word [parameterBlock + 2], commandTail
        mov     word [parameterBlock + 6], fcb
        mov     word [parameterBlock + 10], fcb
        mov     dx, [programPath]
        mov     bx, parameterBlock
        push    cs
        pop     es
        mov     ax, 4B00h
        int     21h
        mov     bx, cs
        mov     ds, bx
        mov     es, bx
        cli
        mov     ss, bx
        mov     sp, [savedStackPointer]
        sti
        jnc     .ran
        mov     dx, textCannotStart
        call    print
        mov     al, 0FFh
        ret
.ran:
        mov     ah, 4Dh
        int     21h
        ret

; The report after the program: pages lent and given back, switches, controller mappings.
report:
        mov     dx, textLent
        call    print
        mov     eax, [pagesLent]
        call    printDecimal
        mov     dx, textReturned
        call    print
        mov     eax, [pagesReturned]
        call    printDecimal
        mov     dx, textSwitches
        call    print
        mov     eax, [switchesUp]
        call    printDecimal
        mov     dx, textSwitchesDown
        call    print
        mov     eax, [switchesDown]
        call    printDecimal
        mov     dx, textLineEnd
        call    print
        mov     eax, [pagesLent]
        cmp     eax, [pagesReturned]
        jne     .missing
        mov     dx, textAllBack
        call    print
        jmp     .mappings
.missing:
        mov     dx, textNotAllBack
        call    print
.mappings:
        cmp     byte [clientMaster], masterBase
        jne     .mappingsChanged
        cmp     byte [clientSlave], slaveBase
        jne     .mappingsChanged
        mov     dx, textMappingsRestored
        call    print
        jmp     .fault
.mappingsChanged:
        mov     dx, textMappingsChanged
        call    print
.fault:
        cmp     byte [sawFault], 0
        je      .done
        mov     dx, textFault
        call    print
        movzx   eax, byte [faultVector]
        call    printHex
        mov     dx, textFaultAt
        call    print
        movzx   eax, word [faultCs]
        call    printHex
        mov     dl, ':'
        mov     ah, 2
        int     21h
        mov     eax, [faultEip]
        call    printHex
        mov     dx, textFaultCode
        call    print
        mov     eax, [faultCode]
        call    printHex
        mov     dx, textLineEnd
        call    print
.done:
        ret

%include "print_number.inc"
%include "descriptors.inc"

; ---------------------------------------------------------------------------------------------
; The monitor. Frame on the ring-0 stack after the stub and PUSHAD:
        bits    32
frameEdi        equ 0
frameEsi        equ 4
frameEbx        equ 16
frameEdx        equ 20
frameEcx        equ 24
frameEax        equ 28
frameVector     equ 32
frameError      equ 36
frameEip        equ 40
frameCs         equ 44
frameFlags      equ 48
frameEsp        equ 52
frameSs         equ 56
frameEs         equ 60
frameDs         equ 64

%macro  stub 1
stub%1:
%if %1 = 8 || (%1 >= 10 && %1 <= 14) || %1 = 17
        push    dword %1
%else
        push    dword 0
        push    dword %1
%endif
        jmp     interruptEntry
%endmacro

%assign vector 0
%rep 256
        stub    vector
%assign vector vector + 1
%endrep

interruptEntry:
        pushad
        mov     ebp, esp
        mov     ax, dataSelector
        mov     ds, ax
        mov     ax, flatSelector
        mov     es, ax
        test    dword [ebp + frameFlags], flagVm
        jz      near faultInMonitor
        mov     eax, [ebp + frameVector]
        cmp     eax, 0Dh
        je      .generalProtection
        cmp     eax, 8
        jb      .reflect                ; the program's own exception handlers
        cmp     eax, 20h
        jb      near faultInProgram
        cmp     eax, masterBase
        jb      .reflect
        cmp     eax, slaveBase + 8
        jae     .reflect
        ; a line of the controllers at this server's place: the real-mode vectors
        cmp     eax, slaveBase
        jae     .slave
        sub     eax, masterBase - 08h
        jmp     .reflect
.slave:
        sub     eax, slaveBase - 70h
.reflect:
        xor     ecx, ecx
        call    reflect
        jmp     returnToV86

.generalProtection:
        mov     eax, [ebp + frameError]
        test    al, 2
        jz      .notInterrupt
        shr     eax, 3
        and     eax, 0FFh
        call    instructionLinear
        mov     ecx, 2                  ; INT n
        cmp     byte [es:edx], 0CDh
        je      .length
        mov     ecx, 1                  ; INT3, INTO
.length:
        cmp     eax, 67h
        jne     .reflectSoftware
        cmp     byte [ebp + frameEax + 1], 0DEh
        jne     .reflectSoftware
        add     [ebp + frameEip], ecx
        jmp     vcpiCall
.reflectSoftware:
        call    reflect
        jmp     returnToV86
.notInterrupt:
        call    instructionLinear
        cmp     byte [es:edx], 0F4h     ; HLT: the program waits for an interrupt; go on
        jne     near faultInProgram
        inc     dword [ebp + frameEip]
        jmp     returnToV86

; EDX = linear address of the faulting instruction.
instructionLinear:
        movzx   edx, word [ebp + frameCs]
        shl     edx, 4
        push    eax
        movzx   eax, word [ebp + frameEip]
        add     edx, eax
        pop     eax
        ret

; Reflects interrupt EAX to its real-mode handler; the return address is the frame's plus ECX.
reflect:
        movzx   ebx, word [ebp + frameSs]
        shl     ebx, 4
        movzx   edx, word [ebp + frameEsp]
        sub     dx, 6
        mov     [ebp + frameEsp], edx
        add     ebx, edx
        mov     edx, [ebp + frameEip]
        add     edx, ecx
        mov     [es:ebx], dx
        mov     dx, [ebp + frameCs]
        mov     [es:ebx + 2], dx
        mov     dx, [ebp + frameFlags]
        mov     [es:ebx + 4], dx
        and     dword [ebp + frameFlags], ~(flagInterrupt | flagTrap)
        mov     edx, [es:eax * 4]
        movzx   ebx, dx
        mov     [ebp + frameEip], ebx
        shr     edx, 16
        mov     [ebp + frameCs], edx
        ret

returnToV86:
        popad
        add     esp, 8
        iretd

; A fault that this server cannot serve: note it and leave for real mode.
faultInProgram:
faultInMonitor:
        mov     byte [sawFault], 1
        mov     eax, [ebp + frameVector]
        mov     [faultVector], al
        mov     eax, [ebp + frameError]
        mov     [faultCode], eax
        mov     eax, [ebp + frameEip]
        mov     [faultEip], eax
        mov     eax, [ebp + frameCs]
        mov     [faultCs], ax
        mov     word [resumeStackPointer], faultStackTop  ; the program's parent frames stay
        mov     word [resumeOffset], endFaultedProgram
        jmp     leaveProtectedMode

; ---------------------------------------------------------------------------------------------
; VCPI calls from virtual-8086 mode: AX in the frame; results go back into the frame.
vcpiCall:
        movzx   eax, byte [ebp + frameEax]
        cmp     eax, 0FFh
        je      near leaveForGood
        cmp     byte [optionNoVcpi], 0
        je      .served
        mov     byte [ebp + frameEax + 1], 84h
        jmp     returnToV86
.served:
        cmp     eax, 0Ch
        ja      .unknown
        jmp     [vcpiTable + eax * 4]
.unknown:
        mov     byte [ebp + frameEax + 1], 8Fh
        jmp     returnToV86

vcpiDone:
        mov     byte [ebp + frameEax + 1], 0
        jmp     returnToV86

vcpiPresence:
        mov     word [ebp + frameEbx], 0100h
        jmp     vcpiDone

; ES:DI = the client's first page table, DS:SI = its three descriptors.
vcpiInterface:
        movzx   edi, word [ebp + frameEs]
        shl     edi, 4
        movzx   eax, word [ebp + frameEdi]
        add     edi, eax
        movzx   esi, word [pageTableOffset]
        movzx   ecx, word [lentEntries]
        mov     eax, ecx
        shl     eax, 2
        add     [ebp + frameEdi], ax
.copyEntry:
        mov     eax, [esi]
        mov     [es:edi], eax
        add     esi, 4
        add     edi, 4
        loop    .copyEntry
        movzx   edi, word [ebp + frameDs]
        shl     edi, 4
        movzx   eax, word [ebp + frameEsi]
        add     edi, eax
        mov     eax, [gdt + codeSelector]
        mov     [es:edi], eax
        mov     eax, [gdt + codeSelector + 4]
        mov     [es:edi + 4], eax
        mov     eax, [gdt + dataSelector]
        mov     [es:edi + 8], eax
        mov     eax, [gdt + dataSelector + 4]
        mov     [es:edi + 12], eax
        mov     eax, [gdt + flatSelector]
        mov     [es:edi + 16], eax
        mov     eax, [gdt + flatSelector + 4]
        mov     [es:edi + 20], eax
        mov     dword [ebp + frameEbx], clientEntry
        jmp     vcpiDone

vcpiMaximumAddress:
        mov     eax, [poolPages]
        dec     eax
        shl     eax, 12
        add     eax, [poolBase]
        mov     [ebp + frameEdx], eax
        jmp     vcpiDone

vcpiFreePages:
        mov     eax, [freePages]
        mov     [ebp + frameEdx], eax
        jmp     vcpiDone

vcpiAllocate:
        call    allocatePage
        mov     [ebp + frameEdx], edx
        mov     [ebp + frameEax + 1], ah
        jmp     returnToV86

vcpiFree:
        mov     edx, [ebp + frameEdx]
        call    freePage
        mov     [ebp + frameEax + 1], ah
        jmp     returnToV86

; CX = page number in the first megabyte.
vcpiPhysicalAddress:
        movzx   ecx, word [ebp + frameEcx]
        cmp     ecx, 256
        jae     .bad
        movzx   esi, word [pageTableOffset]
        mov     eax, [esi + ecx * 4]
        and     eax, 0FFFFF000h
        mov     [ebp + frameEdx], eax
        jmp     vcpiDone
.bad:
        mov     byte [ebp + frameEax + 1], 8Bh
        jmp     returnToV86

vcpiReadCr0:
        mov     eax, cr0
        mov     [ebp + frameEbx], eax
        jmp     vcpiDone

vcpiGetMappings:
        cmp     byte [optionFailMappings], 0
        jne     .unknown
        movzx   eax, byte [clientMaster]
        mov     [ebp + frameEbx], eax
        movzx   eax, byte [clientSlave]
        mov     [ebp + frameEcx], eax
        jmp     vcpiDone
.unknown:
        mov     byte [ebp + frameEax + 1], 8Fh
        jmp     returnToV86

vcpiSetMappings:
        mov     al, [ebp + frameEbx]
        mov     [clientMaster], al
        mov     al, [ebp + frameEcx]
        mov     [clientSlave], al
        jmp     vcpiDone

; ESI = linear address of the client's switch structure: CR3, the linear addresses of its
; GDT and IDT pseudo-descriptors, LDT, TR, and the entry EIP and CS.
vcpiSwitchUp:
        cmp     byte [optionSwitchReturns], 0
        jne     vcpiDone
        inc     dword [switchesUp]
        mov     esi, [ebp + frameEsi]
        mov     eax, [es:esi]
        mov     [switchCr3], eax
        mov     eax, [es:esi + 4]
        mov     [switchGdt], eax
        mov     eax, [es:esi + 8]
        mov     [switchIdt], eax
        mov     ax, [es:esi + 12]
        mov     [switchLdt], ax
        mov     ax, [es:esi + 14]
        mov     [switchTr], ax
        mov     eax, [es:esi + 16]
        mov     [switchEip], eax
        mov     ax, [es:esi + 20]
        mov     [switchCs], ax
        movzx   eax, word [ebp + frameEsp]
        mov     [switchEsp], eax
        popad                           ; the client's registers, but EAX, ESI and ESP
        mov     eax, [switchCr3]
        mov     cr3, eax
        mov     esi, [switchGdt]
        lgdt    [es:esi]
        mov     esi, [switchIdt]
        lidt    [es:esi]
        lldt    [switchLdt]
        ; the client's TSS may still be marked busy from an earlier switch
        mov     esi, [switchGdt]
        mov     esi, [es:esi + 2]
        movzx   eax, word [switchTr]
        and     eax, 0FFF8h
        and     byte [es:esi + eax + 5], ~2
        ltr     [switchTr]
        mov     esp, [switchEsp]        ; the stack pointer carries over, as in a raw switch
        jmp     far [switchEip]

; ---------------------------------------------------------------------------------------------
; The protected-mode entry, reached by a far call through the client's copy of the first
; descriptor (code at this server's base). DE0Ch goes down to virtual-8086 mode; DE03h..DE05h
; are served and return. Interrupts are disabled.
clientEntry:
        push    ds
        push    eax
        mov     ax, cs                  ; the data descriptor follows the code descriptor
        add     ax, 8
        mov     ds, ax
        pop     eax
        cmp     ax, 0DE0Ch
        je      .down
        cmp     ax, 0DE03h
        je      .free
        cmp     ax, 0DE04h
        je      .allocate
        cmp     ax, 0DE05h
        je      .release
        mov     ah, 8Fh
        pop     ds
        retf
.free:
        mov     edx, [freePages]
        xor     ah, ah
        pop     ds
        retf
.allocate:
        call    allocatePage
        pop     ds
        retf
.release:
        call    freePage
        pop     ds
        retf
.down:
        add     esp, 4                  ; the pushed DS: this server's data stays in DS
        inc     dword [switchesDown]
        ; copy the client's frame (EIP, CS, EFLAGS, ESP, SS, ES, DS, FS, GS) behind the far
        ; return address while its stack is still mapped; the client's registers but EAX are
        ; kept for virtual-8086 mode
        push    ecx
        push    esi
        push    edi
        push    es
        mov     ax, ds
        mov     es, ax
        mov     edi, downFrame
        lea     esi, [esp + 16 + 8]
        mov     ecx, 9
        cld
        ss rep movsd
        pop     es
        pop     edi
        pop     esi
        pop     ecx
        mov     eax, [pageDirectoryPhysical]
        mov     cr3, eax
        lgdt    [gdtPointer]
        lidt    [idtPointer]
        and     byte [gdt + tssSelector + 5], ~2
        mov     ax, tssSelector
        ltr     ax
        xor     ax, ax
        lldt    ax
        jmp     dword codeSelector:.ownSelectors
.ownSelectors:
        pushfd
        and     dword [esp], ~4000h
        popfd
        mov     ax, dataSelector
        mov     ds, ax
        mov     ss, ax
        mov     esp, ring0StackTop
        push    dword [downFrame + 32]  ; GS
        push    dword [downFrame + 28]  ; FS
        push    dword [downFrame + 24]  ; DS
        push    dword [downFrame + 20]  ; ES
        push    dword [downFrame + 16]  ; SS
        push    dword [downFrame + 12]  ; ESP
        push    dword v86Flags
        push    dword [downFrame + 4]   ; CS
        push    dword [downFrame]       ; EIP
        iretd

; EDX = physical address of a free page, AH = 0; AH = 88h when none is left.
; Scattered: each allocation starts its search a prime stride after the last one.
allocatePage:
        cmp     dword [freePages], 0
        je      .none
        mov     eax, [allocationCursor]
.probe:
        bt      [pageBitmap], eax
        jnc     .found
        inc     eax
        cmp     eax, [poolPages]
        jb      .probe
        xor     eax, eax
        jmp     .probe
.found:
        bts     [pageBitmap], eax
        dec     dword [freePages]
        inc     dword [pagesLent]
        mov     edx, eax
        shl     edx, 12
        add     edx, [poolBase]
        add     eax, scatterStride
.wrap:
        cmp     eax, [poolPages]
        jb      .cursor
        sub     eax, [poolPages]
        jmp     .wrap
.cursor:
        mov     [allocationCursor], eax
        xor     ah, ah
        ret
.none:
        mov     ah, 88h
        ret

; EDX = physical address of a lent page; AH = 0, or 8Ah when it is not one.
freePage:
        push    eax
        mov     eax, edx
        sub     eax, [poolBase]
        jb      .bad
        test    eax, 0FFFh
        jnz     .bad
        shr     eax, 12
        cmp     eax, [poolPages]
        jae     .bad
        btr     [pageBitmap], eax
        jnc     .bad
        inc     dword [freePages]
        inc     dword [pagesReturned]
        pop     eax
        xor     ah, ah
        ret
.bad:
        pop     eax
        mov     ah, 8Ah
        ret

; DEFFh: back to real mode for good, after the program; on in real mode behind the INT 67h.
leaveForGood:
        mov     eax, [ebp + frameEsp]
        mov     [resumeStackPointer], ax
        mov     eax, [ebp + frameEip]
        mov     [resumeOffset], ax
leaveProtectedMode:
        cli
        mov     eax, cr0
        and     eax, 7FFFFFFFh
        mov     cr0, eax
        xor     eax, eax
        mov     cr3, eax
        lidt    [realIdtPointer]
        jmp     code16Selector:.code16
        bits    16
.code16:
        mov     ax, real16Selector
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        push    word [programSegment]
        push    word realModeAgain
        retf

realModeAgain:
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     sp, [resumeStackPointer]
        mov     al, 08h
        mov     ah, 70h
        call    remapControllers
        sti
        jmp     word [resumeOffset]

; After a fault: end the program that was running (DOS returns to the server behind EXEC).
endFaultedProgram:
        mov     ax, 4CFFh
        int     21h

; ---------------------------------------------------------------------------------------------
        align   4
vcpiTable:
        dd      vcpiPresence            ; DE00h
        dd      vcpiInterface           ; DE01h
        dd      vcpiMaximumAddress      ; DE02h
        dd      vcpiFreePages           ; DE03h
        dd      vcpiAllocate            ; DE04h
        dd      vcpiFree                ; DE05h
        dd      vcpiPhysicalAddress     ; DE06h
        dd      vcpiReadCr0             ; DE07h
        dd      vcpiCall.unknown        ; DE08h: debug registers are not offered
        dd      vcpiCall.unknown        ; DE09h
        dd      vcpiGetMappings         ; DE0Ah
        dd      vcpiSetMappings         ; DE0Bh
        dd      vcpiSwitchUp            ; DE0Ch

%macro  stubEntry 1
        dw      stub%1
%endmacro
stubTable:
%assign vector 0
%rep 256
        stubEntry vector
%assign vector vector + 1
%endrep

textUsage       db "usage: VCPISRV [/N] [/A] [/C] [/W] PROGRAM [ARGUMENTS]", 13, 10, "$"
textAlreadyProtected db "vcpi server: the processor is not in real mode", 13, 10, "$"
textNoMemory    db "vcpi server: no extended memory to lend", 13, 10, "$"
textActive      db "vcpi server: virtual-8086 mode", 13, 10, "$"
textCannotStart db "vcpi server: the program cannot be started", 13, 10, "$"
textLent        db "vcpi server: pages lent $"
textReturned    db ", returned $"
textSwitches    db ", switches up $"
textSwitchesDown db ", down $"
textLineEnd     db 13, 10, "$"
textAllBack     db "vcpi server: every page came back", 13, 10, "$"
textNotAllBack  db "vcpi server: pages are missing", 13, 10, "$"
textMappingsRestored db "vcpi server: controller mappings restored", 13, 10, "$"
textMappingsChanged db "vcpi server: controller mappings left changed", 13, 10, "$"
textFault       db "vcpi server: fault $"
textFaultAt     db " at $"
textFaultCode   db " code $"

        align   8
gdt:
        times   7 dq 0
gdtEnd:
gdtPointer      dw gdtEnd - gdt - 1
                dd 0
idtPointer      dw 256 * 8 - 1
                dd 0
realIdtPointer  dw 3FFh
                dd 0

        align   4
linearBase      dd 0
pageDirectoryPhysical dd 0
poolBase        dd 0
poolPages       dd 0
freePages       dd 0
allocationCursor dd 0
pagesLent       dd 0
pagesReturned   dd 0
switchesUp      dd 0
switchesDown    dd 0
switchCr3       dd 0
switchGdt       dd 0
switchIdt       dd 0
switchEsp       dd 0
switchEip       dd 0
switchCs        dw 0
switchLdt       dw 0
switchTr        dw 0
resumeOffset    dw 0
faultEip        dd 0
faultCode       dd 0
faultCs         dw 0
downFrame       times 9 dd 0
xmsEntry        dd 0
xmsKilobytes    dw 0
xmsHandle       dw 0
programSegment  dw 0
programPath     dw 0
lentEntries     dw firstMegabyteEntries
pageDirectoryOffset dw 0
pageTableOffset dw 0
v86StackPointer dw 0
savedStackPointer dw 0
resumeStackPointer dw 0
parameterBlock  times 14 db 0
clientMaster    db masterBase
clientSlave     db slaveBase
faultVector     db 0
sawFault        db 0
xmsLocked       db 0
programExitCode db 0
optionNoVcpi    db 0
optionFailMappings db 0
optionSwitchReturns db 0
fcb             times 16 db 0
commandTail     times 128 db 0

; Tables and stacks: in the program's memory behind the file, cleared at the start.
        section .bss
        alignb  4
bssStart:
pageBitmap      resb poolPageLimit / 8
tss             resb tssLimit + 1
        alignb  16
idt             resb 256 * 8
ring0Stack      resb 4096
ring0StackTop:
                resb 512
faultStackTop:
                resb 1024
stackTop:
tableArea       resb 3 * 4096           ; page directory and table, 4 KB aligned inside
programEnd:
