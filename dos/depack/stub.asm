; stub.asm -- the front of a packed executable. DOS loads the stub and the packed stream behind
; it; the stub copies both above the space of the unpacked image, unpacks the image to the load
; segment (the depacker adds the load segment at every relocation), and starts the image with
; the registers DOS would have given the unpacked executable: CS:IP and SS:SP from its header,
; DS = ES = the program segment prefix.
        cpu     386
        bits    16
        org     0

        jmp     short start
; Written by the packer (tools/packer/executable.cpp), in paragraphs from the load segment
; where not said otherwise.
copyParas       dw 0                    ; where the stub and the stream move to
modelParas      dw 0                    ; the depacker's scratch memory
moduleWords     dw 0                    ; stub and stream, in 16-bit words
entrySS         dw 0                    ; the unpacked executable's header: SS, SP, IP, CS
entrySP         dw 0
entryIP         dw 0
entryCS         dw 0

start:  push    es                      ; the program segment prefix
        mov     ax, cs                  ; the load segment
        mov     ds, ax
        xor     si, si
        add     ax, [copyParas]
        mov     es, ax
        xor     di, di
        mov     cx, [moduleWords]
        cld
        rep     movsw
        push    es
        push    word moved
        retf

moved:  push    cs
        pop     ds
        mov     ax, cs
        sub     ax, [copyParas]
        push    ax                      ; the load segment
        movzx   edi, ax
        shl     edi, 4
        add     ax, [modelParas]
        mov     si, stream
        call    depack
        pop     ax
        pop     bx                      ; the program segment prefix
        mov     dx, ax
        add     ax, [entrySS]
        cli
        mov     ss, ax
        mov     sp, [entrySP]
        sti
        add     dx, [entryCS]
        push    dx
        push    word [entryIP]
        mov     ds, bx
        mov     es, bx
        retf

%include "depack.inc"

stream:
