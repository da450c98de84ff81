; The interface's variables: what the set-up found and decided, kept until the exit.

align 4
processor386    db 0                    ; 1 once the entry found an 80386 or better
processorType   db 0                    ; 0 386, 1 486, 2 later
fpuFlag         db 0                    ; 80h when an FPU is present
hostType        db 0                    ; HOST_RAW, HOST_XMS, HOST_VCPI
descriptorsOut  db 0                    ; descriptors handed out by E4h
                db 0, 0, 0
entryOffset     dd 0                    ; the 32-bit entry in the image

loadSegment     dw 0
interfaceSegment dw 0
imageSegment    dw 0
pageAreaSegment dw 0
interfaceLinear dd 0
imageLinear     dd 0
stackLinear     dd 0
pageTablesLinear dd 0                   ; 16 tables, 64 KB
pageDirectoryLinear dd 0
dataSpaceBase   dd 0
dataSpaceLimit  dd 0
dmaLinear       dd 0
dmaPhysical     dd 0

modeSwitchService dw 0                  ; the host's service E0h
hostExit        dw 0                    ; undoes the host's allocations (function 2)
picToProtected  dw 0                    ; remap to F0h/F8h (and tell the server)
picToReal       dw 0                    ; back to 08h/70h (and tell the server)
leaveDown       dw leaveDownReal        ; function 2's way down to real mode

selectorTable:                          ; entry k = 8k, for the handlers
%assign k 0
%rep 10
        dw      k * 8
%assign k k+1
%endrep

gdtPseudo       dw GDT_ENTRIES * 8 - 1
                dd 0
idtPseudo       dw 256 * 8 - 1
                dd 0
realIdtPseudo   dw 3FFh
                dd 0

; Raw host.
savedInt15      dd 0
; XMS host.
xmsEntry        dd 0
xmsHandle       dw 0

; Service E0h function 2: where to go and with what.
leaveTarget     dd 0                    ; offset, segment
leaveFlags      dw 0
leaveRegisters  times 8 dd 0            ; as PUSHAD lays them out

; The exception report.
exceptionVector db 0
                db 0
exceptionCs     dw 0
exceptionEip    dd 0
