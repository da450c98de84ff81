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
    string(REPLACE ":" ";" fields "${run}")
    list(GET fields 0 sound)
    list(GET fields 1 options)
    list(GET fields 2 memory_mb)
    list(GET fields 3 native_kb)
    list(GET fields 4 lent)
    set(name dosbox_transcript_vcpi_${sound}_${memory_mb}mb)
    add_test(NAME ${name}
             COMMAND "${CMAKE_COMMAND}" "-DRUNNER=${CMAKE_CURRENT_SOURCE_DIR}/tests/dosbox-run"
                     "-DEXE=${DOS_EXECUTABLE}" "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}"
                     -DHOST=xms -DSOUND=${sound} -DMEMORY_MB=${memory_mb}
                     -DNATIVE_MEMORY_KB=${native_kb} -DEXIT_CODE=0
                     "-DNATIVE=$<TARGET_FILE:intro>" "-DENVIRONMENT=${${sound}_environment}"
                     "-DLOADER=${vcpi_server}" "-DLOADER_OPTIONS=${options}"
                     "-DLOADER_LINES=${lent};${vcpi_back}"
                     "-DCHECKER=${DOS_BUILD_DIR}/CHECKER.COM"
                     -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/expect_transcript.cmake")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK dosbox TIMEOUT 300)
endforeach()

# The set-up's failures under the server: no VCPI answer in virtual-8086 mode (02), the mappings
# not reported (04), a switch that returns (FF; the pages and mappings then go back too).
set(vcpi_failures "/N:02:pages lent 0, " "/A:04:pages lent 0, " "/C:ff:pages lent 3824, ")
foreach(failure ${vcpi_failures})
    string(REPLACE ":" ";" fields "${failure}")
    list(GET fields 0 option)
    list(GET fields 1 code)
    list(GET fields 2 lent)
    string(SUBSTRING "${option}" 1 1 letter)
    set(name dosbox_vcpi_failure_${letter}_error_${code})
    add_test(NAME ${name}
             COMMAND "${CMAKE_COMMAND}" "-DRUNNER=${CMAKE_CURRENT_SOURCE_DIR}/tests/dosbox-run"
                     "-DEXE=${DOS_EXECUTABLE}" "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}"
                     -DHOST=xms -DSOUND=none -DMEMORY_MB=16 -DEXIT_CODE=1
                     "-DEXPECTED=protected mode interface v2.274\nerror ${code} detected -> please refer your manual.. :)\n"
                     "-DLOADER=${vcpi_server}" "-DLOADER_OPTIONS=${option}"
                     "-DLOADER_LINES=${lent};${vcpi_back}"
                     "-DCHECKER=${DOS_BUILD_DIR}/CHECKER.COM"
                     -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/expect_transcript.cmake")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK dosbox TIMEOUT 120)
endforeach()

add_test(NAME dosbox_exception_report_vcpi
         COMMAND "${CMAKE_COMMAND}" "-DRUNNER=${CMAKE_CURRENT_SOURCE_DIR}/tests/dosbox-run"
                 "-DEXE=${DOS_BUILD_DIR}/LUMENDIV.EXE"
                 "-DIMAGE=${DOS_BUILD_DIR}/lumen_divide/image.elf" "-DNM=${CMAKE_NM}"
                 "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/dosbox_exception_report_vcpi" -DHOST=xms
                 "-DCHECKER=${DOS_BUILD_DIR}/CHECKER.COM" "-DLOADER=${vcpi_server}"
                 "-DLOADER_LINES=pages lent 3824, ;${vcpi_back}"
                 -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/expect_exception.cmake")
set_tests_properties(dosbox_exception_report_vcpi PROPERTIES RESOURCE_LOCK dosbox TIMEOUT 300)

# The title picture on the VCPI host, as on the raw host: the DAC colour of every pixel equals
# the native picture's.
add_test(NAME dosbox_title_picture_vcpi
         COMMAND sh -c "rm -rf native && \
             '$<TARGET_FILE:intro>' --headless --sound none --record native --keys 3000:esc \
                 > /dev/null && \
             DOSBOX_SCREENSHOT_AT=10 '${CMAKE_CURRENT_SOURCE_DIR}/tests/dosbox-run' \
                 '${DOS_EXECUTABLE}' dosbox xms none 16 '' '${vcpi_server}' && \
             '$<TARGET_FILE:dos_picture_compare>' dosbox/capture/lumen_000.png \
                 native/000001.png 0"
         WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/title-picture-vcpi")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/title-picture-vcpi")
set_tests_properties(dosbox_title_picture_vcpi PROPERTIES RESOURCE_LOCK dosbox TIMEOUT 300)

# Service E3h on each host, from the test build that prints it (LUMENHST.EXE): the host type
# (raw 0, XMS 1, VCPI 3), the DMA page bit and the data space's limit: 15 MB from int 15h 88h
# on the raw host, the largest XMS block, the server's 3,824 pages.
set(host_reports "raw:0:00EFFFFF:" "xms:1:00EEFFFF:" "vcpi:3:00EEFFFF:${vcpi_server}")
foreach(report ${host_reports})
    string(REPLACE ":" ";" fields "${report}")
    list(GET fields 0 host)
    list(GET fields 1 type)
    list(GET fields 2 limit)
    list(GET fields 3 loader)
    set(dosbox_host ${host})
    if(host STREQUAL "vcpi")
        set(dosbox_host xms)
    endif()
    set(name dosbox_host_information_${host})
    add_test(NAME ${name}
             COMMAND "${CMAKE_COMMAND}" "-DRUNNER=${CMAKE_CURRENT_SOURCE_DIR}/tests/dosbox-run"
                     "-DEXE=${DOS_BUILD_DIR}/LUMENHST.EXE"
                     "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}" -DHOST=${dosbox_host}
                     -DSOUND=none -DMEMORY_MB=16 -DEXIT_CODE=1
                     "-DEXPECTED=protected mode interface v2.274\nhost ${type} dma 1 limit ${limit}\n"
                     "-DLOADER=${loader}" "-DLOADER_LINES=${vcpi_back}"
                     "-DCHECKER=${DOS_BUILD_DIR}/CHECKER.COM"
                     -P "${CMAKE_CURRENT_SOURCE_DIR}/tests/expect_transcript.cmake")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK dosbox TIMEOUT 120)
endforeach()

# The show itself on the VCPI host, its data space on the server's scattered pages: a picture of
# scene 1 and of effect A as the raw host's tests take them, and the song on the SoundBlaster,
# whose DMA page must lie below 1 MB.
foreach(run "scene1:10025:640:14" "effect_a:30476:0:24")
    string(REPLACE ":" ";" fields "${run}")
    list(GET fields 0 part)
    list(GET fields 1 tick)
    list(GET fields 2 tolerance)
    list(GET fields 3 seconds)
    set(name dosbox_picture_${part}_vcpi)
    add_test(NAME ${name}
             COMMAND sh -c "rm -rf native && mkdir native && \
                 '$<TARGET_FILE:harness_native>' native gus && \
                 DOSBOX_ARGUMENTS=${tick} DOSBOX_KEY_BEFORE=space DOSBOX_CYCLES=100000 \
                 DOSBOX_SCREENSHOT_AT=${seconds} '${CMAKE_CURRENT_SOURCE_DIR}/tests/dosbox-run' \
                     '${DOS_BUILD_DIR}/LUMENPIC.EXE' dosbox xms gus 16 '' '${vcpi_server}' && \
                 '$<TARGET_FILE:dos_picture_compare>' dosbox/capture/lumen_000.png \
                     native/frame-0${tick}.bin ${tolerance}"
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK dosbox TIMEOUT 300)
endforeach()
add_test(NAME dosbox_sound_sb_vcpi
         COMMAND sh -c "rm -rf native && \
             '$<TARGET_FILE:intro>' --headless --sound sb --record native \
                 --keys 1000:space,30000:esc > /dev/null && \
             DOSBOX_WAV='4 15' '${CMAKE_CURRENT_SOURCE_DIR}/tests/dosbox-run' \
                 '${DOS_EXECUTABLE}' dosbox xms sb 16 '' '${vcpi_server}' && \
             '$<TARGET_FILE:dos_sound_compare>' dosbox/capture/lumen_000.wav \
                 native/sound.wav 0.8"
         WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/sound-sb-vcpi")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/sound-sb-vcpi")
set_tests_properties(dosbox_sound_sb_vcpi PROPERTIES RESOURCE_LOCK dosbox TIMEOUT 300)
