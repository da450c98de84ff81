# SERVICES.EXE on the raw host with 3 MB of extended memory (DOSBox memsize 4): E3h reports the
# version, a limit of 3,145,727 and 16 free descriptors (host 0, DMA page, a descriptor free);
# E4h hands out 68h..E0h and then 0; E3h then finds none free; E2h gives the default handler's
# selector 30h; the DMA page lies below 1 MB; a DOS call that fails returns with the carry set;
# the program leaves through the plain exit (1).
#
# -DRUNNER=dosbox-run -DEXE=SERVICES.EXE -DWORK_DIR=...
set(HOST raw)
set(MEMORY_MB 4)
set(EXIT_CODE 1)
include("${CMAKE_CURRENT_LIST_DIR}/dosbox_run.cmake")
# The DMA page's address differs with the load address; below 1 MB it is 000XX000.
string(REGEX REPLACE "E5 LINEAR=000[0-9A-F][0-9A-F]000" "E5 LINEAR=below 1 MB" output
       "${output}")
set(expected "protected mode interface v2.274
service test
E3 AX=2274 LIMIT=002FFFFF FREE=10 FLAGS=1C
E4 0068 0070 0078 0080 0088 0090 0098 00A0 00A8 00B0 00B8 00C0 00C8 00D0 00D8 00E0 0000 
E3 FREE=00 FLAGS=0C
E2 F0 SEL=0030
E5 LINEAR=below 1 MB
DOS 3D CARRY=1 AX=0002
")
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "output:\n${output}\nexpected:\n${expected}")
endif()
