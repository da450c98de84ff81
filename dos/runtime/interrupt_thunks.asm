; The show's interrupt handlers are C++ functions; the gates of the hardware vectors F0h..FFh
; point at these thunks instead. Thunk k (8 bytes each) calls interruptHandlers[k] with the
; general registers and the data selectors saved and the program's selectors loaded, and
; returns with IRETD. A handler may leave for good through service E0h (Esc ends the show so).

bits 32

section .bss
global interruptHandlers
interruptHandlers:
        resd    16

section .text

global interruptThunks
interruptThunks:
%assign k 0
%rep 16
        push    byte k                  ; 2 bytes
        jmp     near thunkCommon        ; 5 bytes
        nop
%assign k k+1
%endrep
%if ($ - interruptThunks) != 16 * 8
%error "the thunks are 8 bytes each (services.cpp counts on it)"
%endif

thunkCommon:
        push    ds
        push    es
        pushad
        mov     ax, 18h
        mov     ds, ax
        mov     es, ax
        cld
        mov     eax, [esp + 40]         ; k, above the eight registers and two selectors
        call    [interruptHandlers + eax * 4]
        popad
        pop     es
        pop     ds
        add     esp, 4                  ; k
        iretd

section .note.GNU-stack noalloc noexec nowrite progbits
