# LUMEN.EXE on the VCPI host: DOS in virtual-8086 mode under the test VCPI server
# (tests/vcpi/), which lends the pages and makes the switches. The start-up transcript equals the
# native program's on both cards, every page comes back and the controllers' mappings are given
# back; with the server's whole first page table lent (/W) and 63 MB, the page tables fill up
# first; the three VCPI failures of the set-up end with their error codes; the exception report
# of the test build gives the pages back too; the title picture is the native one. The checker
# runs before and after the server each time: the server's XMS block is free again afterwards.
# Service E3h is checked on every host, the VCPI one included.
set(vcpi_server "${CMAKE_BINARY_DIR}/tests/vcpi/VCPISRV.COM")
set(vcpi_back "every page came back" "controller mappings restored")
set(vcpi_runs
    "gus::16:15360:pages lent 3824, "
    "sb:/W:63:15360:pages lent 15360, ")
foreach(run ${vcpi_runs})
    table_row("${run}" sound options memory_mb native_kb lent)
    dosbox_transcript_test(dosbox_transcript_vcpi_${sound}_${memory_mb}mb EXE "${DOS_EXECUTABLE}"
                           HOST xms SOUND ${sound} MEMORY_MB ${memory_mb} NATIVE_KB ${native_kb}
                           EXIT_CODE 0 LOADER "${vcpi_server}" LOADER_OPTIONS "${options}"
                           LOADER_LINES "${lent}" ${vcpi_back})
endforeach()

# The set-up's failures under the server: no VCPI answer in virtual-8086 mode (02), the mappings
# not reported (04), a switch that returns (FF; the pages and mappings then go back too).
set(vcpi_failures "/N:02:pages lent 0, " "/A:04:pages lent 0, " "/C:ff:pages lent 3824, ")
foreach(failure ${vcpi_failures})
    table_row("${failure}" option code lent)
    string(SUBSTRING "${option}" 1 1 letter)
    dosbox_transcript_test(dosbox_vcpi_failure_${letter}_error_${code} EXE "${DOS_EXECUTABLE}"
        HOST xms EXIT_CODE 1 TIMEOUT 120
        EXPECTED "protected mode interface v2.274\nerror ${code} detected -> please refer your manual.. :)\n"
        LOADER "${vcpi_server}" LOADER_OPTIONS "${option}" LOADER_LINES "${lent}" ${vcpi_back})
endforeach()

dosbox_exception_test(dosbox_exception_report_vcpi HOST xms LOADER "${vcpi_server}"
                      LOADER_LINES "pages lent 3824, " ${vcpi_back})

# The title picture on the VCPI host, as on the raw host: the DAC colour of every pixel equals
# the native picture's.
dosbox_title_picture_test(dosbox_title_picture_vcpi HOST xms LOADER "${vcpi_server}")

# Service E3h on each host, from the test build that prints it (LUMENHST.EXE): the host type
# (raw 0, XMS 1, VCPI 3), the DMA page bit and the data space's limit: 15 MB from int 15h 88h
# on the raw host, the largest XMS block, the server's 3,824 pages.
set(host_reports "raw:0:00EFFFFF:" "xms:1:00EEFFFF:" "vcpi:3:00EEFFFF:${vcpi_server}")
foreach(report ${host_reports})
    table_row("${report}" host type limit loader)
    set(dosbox_host ${host})
    if(host STREQUAL "vcpi")
        set(dosbox_host xms)
    endif()
    dosbox_transcript_test(dosbox_host_information_${host} EXE "${DOS_BUILD_DIR}/LUMENHST.EXE"
                           HOST ${dosbox_host} EXIT_CODE 1 TIMEOUT 120
                           EXPECTED "protected mode interface v2.274\nhost ${type} dma 1 limit ${limit}\n"
                           LOADER "${loader}" LOADER_LINES ${vcpi_back})
endforeach()

# The show itself on the VCPI host, its data space on the server's scattered pages: a picture of
# scene 1 and of effect A as the raw host's tests take them, and the song on the SoundBlaster,
# whose DMA page must lie below 1 MB.
list(SUBLIST picture_runs 0 2 vcpi_picture_runs)
foreach(run ${vcpi_picture_runs})
    table_row("${run}" part tick tolerance seconds)
    dosbox_picture_test(dosbox_picture_${part}_vcpi TICK ${tick} TOLERANCE ${tolerance}
                        SECONDS ${seconds} HOST xms LOADER "${vcpi_server}")
endforeach()
dosbox_sound_test(dosbox_sound_sb_vcpi SOUND sb HOST xms LOADER "${vcpi_server}")
