; relocated_test.asm -- RELOCT.EXE, a small MZ executable for the packer's tests: three segments
; reached through relocated segment constants, a stack from its header, a far call, and a check
; of the program segment prefix it was given. It prints
;     far call ok, data XXXXXXXX, psp ok
; and exits with code 3.
        cpu     386
        bits    16
        org     0

; Segments as paragraphs from the load module, offsets within their segment.
%define PARA(label)         (((label) - module) / 16)
%define CODE(label)         ((label) - module)
%define FAR(label)          ((label) - farSegment)
%define DATA(label)         ((label) - dataSegment)

        db      "MZ"
        dw      (fileEnd - $$) % 512
        dw      (fileEnd - $$ + 511) / 512
        dw      (relocationsEnd - relocations) / 4
        dw      (module - $$) / 16
        dw      (stackEnd - fileEnd + 15) / 16  ; beyond the load module: the stack
        dw      0FFFFh
        dw      PARA(stackSegment)
        dw      stackEnd - stackSegment         ; SP
        dw      0
        dw      CODE(start)                     ; IP
        dw      0                               ; CS
        dw      relocations - $$
        dw      0
relocations:
        dw      CODE(relocation1), 0
        dw      CODE(relocation2), 0
        dw      FAR(relocation3), PARA(farSegment)
relocationsEnd:
        align   16, db 0

module:
start:  mov     bx, ds                  ; DS = ES = the program segment prefix
        mov     ax, es
        cmp     ax, bx
        jne     .badPsp
        cmp     word [0], 20CDh         ; every PSP starts with INT 20h
        jne     .badPsp
        mov     byte [cs:CODE(pspFlag)], 'k'
.badPsp:
        mov     ax, PARA(dataSegment)
relocation1 equ $ - 2
        mov     ds, ax
        db      9Ah                     ; call far
        dw      FAR(farRoutine)
relocation2:
        dw      PARA(farSegment)
        ; A running sum of the data words, as eight hex digits.
        xor     eax, eax
        xor     si, si
        mov     cx, (patternEnd - pattern) / 2
.sum:   movzx   edx, word [DATA(pattern) + si]
        rol     eax, 3
        add     eax, edx
        add     si, 2
        loop    .sum
        mov     di, DATA(digits)
        mov     cx, 8
.digit: rol     eax, 4
        mov     bl, al
        and     bl, 15
        add     bl, '0'
        cmp     bl, '9'
        jbe     .put
        add     bl, 7
.put:   mov     [di], bl
        inc     di
        loop    .digit
        mov     dx, DATA(report)
        mov     ah, 9
        int     21h
        mov     al, [cs:CODE(pspFlag)]
        mov     [DATA(pspReport) + 5], al
        mov     dx, DATA(pspReport)
        int     21h
        mov     ax, 4C03h
        int     21h
pspFlag db      '?'

        align   16, db 0
farSegment:
farRoutine:
        mov     ax, PARA(dataSegment)
relocation3 equ $ - 2
        mov     es, ax
        mov     byte [es:DATA(report) + 10], 'k'
        retf

        align   16, db 0
dataSegment:
report  db      "far call o?, data "
digits  db      "00000000, $"
pspReport db    "psp o?", 13, 10, "$"
pattern:
%assign i 0
%rep 3000
        dw      (i * 7919) & 0FFFFh, i & 0FFh, 0, i >> 4
%assign i i + 1
%endrep
patternEnd:
fileEnd:
        align   16, db 0                ; (not in the file: the header ends it at fileEnd)
stackSegment:
stackEnd equ stackSegment + 1024
