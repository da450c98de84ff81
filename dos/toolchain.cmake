# The DOS build: the show compiled freestanding for the 386 with the 387, by Debian's gcc with
# its 32-bit multilib, NASM and binutils. Used by the dos preset and by the host build's
# dos_executable step.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# No exceptions, RTTI, PIC or unwind tables; no instruction past the 386 and 387 (no CET
# markers, no stack protector, which would need the C library).
set(dos_flags "-m32 -march=i386 -mtune=i386 -fno-pic -fno-pie -fno-exceptions \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fcf-protection=none \
-ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags} -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)

set(INTRO_TARGET dos CACHE STRING "the target the show is built for" FORCE)
