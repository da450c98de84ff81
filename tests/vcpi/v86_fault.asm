; A program that does what no virtual-8086 program may: it reads control register 0. Under the
; test VCPI server this is a fault that the server reports.
        cpu     386
        org     100h
        mov     dx, text
        mov     ah, 9
        int     21h
        mov     eax, cr0
        mov     ax, 4C00h
        int     21h
text    db      "about to fault", 13, 10, "$"
