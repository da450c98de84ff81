; stub.asm -- the front of a packed executable. DOS loads the stub and the packed stream behind
; it; the stub unpacks the image above them and the depacker's model (the depacker adds the
; image's segment at every relocation), then starts the image with the registers DOS would have
; given the unpacked executable: CS:IP and SS:SP from its header, DS = ES = the program segment
; prefix. Its own stack lies above the image.
        cpu     386
        bits    16
        org     0

; Placeholders that the packer (tools/packer/executable.cpp) replaces, each found once.
STUB_MODULE_PARAGRAPHS  equ 0A5A1h      ; the stub and the stream
STUB_ENTRY_SS           equ 0A5A2h      ; the unpacked executable's header: SS, SP, CS, IP
STUB_ENTRY_SP           equ 0A5A3h
STUB_ENTRY_CS           equ 0A5A4h
STUB_ENTRY_IP           equ 0A5A5h

start:  push    es                      ; the program segment prefix
        mov     ax, cs
        mov     ds, ax
        add     ax, STUB_MODULE_PARAGRAPHS
        mov     es, ax                  ; the model, then the image
        push    ax
        mov     si, stream
        call    depack
        pop     ax
        add     ah, MODEL_PARAGRAPHS >> 8  ; the image's segment
        pop     bx
        mov     dx, ax
        add     ax, STUB_ENTRY_SS
        mov     ss, ax                  ; (the next instruction runs before any interrupt)
        mov     sp, STUB_ENTRY_SP
        add     dx, STUB_ENTRY_CS
        push    dx
        push    word STUB_ENTRY_IP
        mov     ds, bx
        mov     es, bx
        retf

%include "depack.inc"

stream:
