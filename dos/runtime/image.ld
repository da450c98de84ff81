/* The 32-bit program image, linked at offset 0 of its own selectors: the StartupRecord and the
   entry first, then code, the show's constants and variables (inside the first 64 KB, where
   the real-mode view reaches the texts that DOS prints), the embedded items, and the stack. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : {
        EXCLUDE_FILE(*libembedded_data.a:*) *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
        initArrayStart = .;
        *(.init_array .init_array.* .ctors .ctors.*)
        initArrayEnd = .;
    }
    .bss : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    lowImageEnd = .;
    .embedded : {
        *libembedded_data.a:*(.rodata .rodata.*)
    }
    . = ALIGN(16);
    imageFileEnd = .;
    .stack (NOLOAD) : {
        . += 32768;
        stackTop = .;
    }
    imageEnd = .;
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
    }
}

ASSERT(_start == 12, "the entry follows the 12-byte StartupRecord")
ASSERT(initArrayEnd == initArrayStart, "no static constructors: crt0 runs none")
ASSERT(lowImageEnd <= 0x10000, "the texts that DOS prints must lie in the image's first 64 KB")
