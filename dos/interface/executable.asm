; LUMEN.EXE: the MZ header, then the load module as the interface lays it out: the 8 KB stack,
; the interface (real-mode and 16-bit protected-mode code, variables and tables), the 72 KB
; page-table area and the 32-bit program image (image.bin, linked by the C++ build).
;
; The interface finds every segment from its own CS at run time, so the executable needs no
; relocation entries.

%include "layout.inc"
%include "image.inc"                    ; IMAGE_END: the image's size in memory, with its stack
%include "mode_switch.inc"              ; macros of service E0h shared by the hosts

HEADER_BYTES equ 32

section header start=0 vstart=0
        db      'MZ'
        dw      FILE_BYTES % 512        ; bytes in the last page
        dw      (FILE_BYTES + 511) / 512
        dw      0                       ; relocation entries
        dw      HEADER_BYTES / 16
        dw      EXTRA_PARAGRAPHS        ; minimum allocation beyond the load module
        dw      EXTRA_PARAGRAPHS        ; maximum: no more, DOS keeps the rest
        dw      STACK_PARAGRAPH         ; SS
        dw      STACK_SIZE              ; SP
        dw      0                       ; checksum
        dw      realModeEntry           ; IP
        dw      INTERFACE_PARAGRAPH     ; CS
        dw      1Ch                     ; relocation table offset
        dw      0                       ; overlay
        times HEADER_BYTES - ($ - $$) db 0

section stack follows=header vstart=0
        times STACK_SIZE db 0

section interface follows=stack vstart=0
%include "exits.asm"                    ; first: the exit entries at fixed offsets 0 and 3
%include "variables.asm"
%include "tables.asm"
%include "entry.asm"
%include "processor.asm"
%include "setup.asm"
%include "a20.asm"
%include "pic.asm"
%include "host_raw.asm"
%include "host_xms.asm"
%include "host_vcpi.asm"
%include "switch.asm"
%include "services.asm"
%include "mode_switch.asm"
%include "reflection.asm"
%include "hardware.asm"
%include "exceptions.asm"
%include "messages.asm"
interfaceEnd:
        times INTERFACE_LIMIT - (interfaceEnd - $$) db 0 ; negative: the interface outgrows its area

section pagearea follows=interface vstart=0
        times PAGE_AREA_SIZE db 0

section image follows=pagearea vstart=0
imageStart:
        incbin  "image.bin"
imageFileEnd:

IMAGE_FILE_BYTES equ imageFileEnd - imageStart
FILE_BYTES equ HEADER_BYTES + IMAGE_PARAGRAPH * 16 + IMAGE_FILE_BYTES
EXTRA_PARAGRAPHS equ (IMAGE_END - IMAGE_FILE_BYTES + 15) / 16
