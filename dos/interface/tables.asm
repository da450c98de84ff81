; The descriptor tables and the TSS. The page directory goes at the first 4 KB boundary of its
; area (the area holds one whole page wherever the load segment falls).

align 8
gdt:
        times GDT_ENTRIES * 8 db 0
idt:
        times 256 * 8 db 0
tss:
        times 68h db 0
TSS_SS0         equ 8
TSS_ESP0        equ 4
TSS_IO_MAP      equ 66h

align 16
pageDirectoryArea:
        times 4096 + 4096 - 16 db 0
