; depack_test.asm -- DOS test program for the 386 depacker: DEPTEST FILE reads a packed stream
; (at most 65,535 bytes), unpacks it above itself and prints the FNV-1a hash of the image and the
; BIOS timer ticks the depacker took:
;     checksum XXXXXXXX ticks XXXXXXXX segment XXXX
; (segment: where the image went, which relocation records add)
; or "error: ..." with exit code 1.
        cpu     386
        bits    16
        org     100h

STREAM_SEGMENT  equ 1000h               ; from the program segment: the stream,
MODEL_SEGMENT   equ 2000h               ; the depacker's model,
OUTPUT_SEGMENT  equ MODEL_SEGMENT + 800h  ; and right behind it the image, up to video memory
VIDEO_SEGMENT   equ 0A000h

start:
        ; The file name: the command tail, leading blanks skipped, ended at a blank or CR.
        mov     si, 81h
.blank: lodsb
        cmp     al, ' '
        je      .blank
        cmp     al, 13
        je      usage
        lea     dx, [si - 1]
.name:  lodsb
        cmp     al, ' '
        ja      .name
        mov     byte [si - 1], 0

        mov     ax, 3D00h               ; open for reading
        int     21h
        jc      cannotRead
        mov     bx, ax
        mov     ax, cs
        add     ax, STREAM_SEGMENT
        mov     [streamSegment], ax
        push    ds
        mov     ds, ax
        xor     dx, dx
        mov     cx, 0FFFFh
        mov     ah, 3Fh
        int     21h
        pop     ds
        jc      cannotRead
        mov     ah, 3Eh
        int     21h

        ; The image must end below video memory.
        mov     ax, cs
        add     ax, OUTPUT_SEGMENT
        movzx   edi, ax
        shl     edi, 4
        mov     es, [streamSegment]
        mov     eax, [es:0]             ; the image's size
        mov     [imageSize], eax
        add     eax, edi
        cmp     eax, VIDEO_SEGMENT * 16
        ja      tooLarge
        mov     [outputBase], edi

        xor     ah, ah
        int     1Ah
        mov     [ticksBefore], dx
        mov     [ticksBefore + 2], cx

        mov     ax, cs
        add     ax, MODEL_SEGMENT
        mov     es, ax
        push    ds
        mov     ds, [streamSegment]
        xor     si, si
        call    depack
        pop     ds

        xor     ah, ah
        int     1Ah
        shl     ecx, 16
        mov     cx, dx
        sub     ecx, [ticksBefore]
        mov     [ticks], ecx

        ; FNV-1a over the image.
        mov     edx, 2166136261
        mov     ebx, [outputBase]
        mov     ecx, [imageSize]
        jecxz   .hashed
.hash:  push    ebx
        shr     ebx, 4
        mov     es, bx
        pop     ebx
        mov     si, bx
        and     si, 15
        mov     al, [es:si]
        xor     dl, al
        imul    edx, edx, 16777619
        inc     ebx
        dec     ecx
        jnz     .hash
.hashed:
        mov     di, checksumDigits
        mov     eax, edx
        mov     cx, 8
        call    hex
        mov     di, ticksDigits
        mov     eax, [ticks]
        mov     cx, 8
        call    hex
        mov     di, segmentDigits
        mov     eax, [outputBase]
        shl     eax, 12                 ; the segment in the top four digits
        mov     cx, 4
        call    hex
        mov     dx, report
        mov     ah, 9
        int     21h
        mov     ax, 4C00h
        int     21h

usage:  mov     dx, usageText
        jmp     fail
cannotRead:
        mov     dx, cannotReadText
        jmp     fail
tooLarge:
        mov     dx, tooLargeText
fail:   mov     ah, 9
        int     21h
        mov     ax, 4C01h
        int     21h

; hex: the top CX hexadecimal digits of EAX at DI.
hex:
.digit: rol     eax, 4
        mov     bl, al
        and     bl, 15
        add     bl, '0'
        cmp     bl, '9'
        jbe     .put
        add     bl, 'A' - '9' - 1
.put:   mov     [di], bl
        inc     di
        loop    .digit
        ret

%include "depack.inc"

usageText       db "error: usage: DEPTEST FILE", 13, 10, "$"
cannotReadText  db "error: cannot read the file", 13, 10, "$"
tooLargeText    db "error: the image does not fit below video memory", 13, 10, "$"
report          db "checksum "
checksumDigits  db "00000000 ticks "
ticksDigits     db "00000000 segment "
segmentDigits   db "0000", 13, 10, "$"

streamSegment   dw 0
imageSize       dd 0
outputBase      dd 0
ticksBefore     dd 0
ticks           dd 0
