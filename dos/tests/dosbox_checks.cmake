# The DOSBox checks, one function per kind, for the tests of dos/CMakeLists.txt and
# vcpi_host.cmake. Each runs one program in DOSBox through dosbox-run, one DOSBox at a time (its
# screenshots and captures are timed by the wall clock, so it wants the processor to itself),
# and takes an optional LOADER: a program that starts the one under test ("LOADER PROGRAM.EXE",
# dosbox-run's WRAPPER; the test VCPI server).
#
# Uses DOS_BUILD_DIR and the native program's target, intro.
set(dosbox_checks_dir "${CMAKE_CURRENT_LIST_DIR}")
set(dosbox_run "${dosbox_checks_dir}/dosbox-run")
# The variable DOSBox sets for each card, which the native program reads too.
set(dosbox_environment_gus "ULTRASND=240,3,3,5,5")
set(dosbox_environment_sb "BLASTER=A220 I7 D1 H5 T6")
set(dosbox_environment_none "")

macro(dosbox_default variable value)
    if(NOT DEFINED ${variable})
        set(${variable} ${value})
    endif()
endmacro()

function(dosbox_test_properties name timeout)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK dosbox TIMEOUT ${timeout})
endfunction()

# The words of a dosbox-run call in a shell command: EXE into ./dosbox, on HOST with SOUND, under
# LOADER when there is one.
function(dosbox_run_words variable exe host sound loader)
    set(words "'${dosbox_run}' '${exe}' dosbox ${host} ${sound}")
    if(loader)
        string(APPEND words " 16 '' '${loader}'")
    endif()
    set(${variable} "${words}" PARENT_SCOPE)
endfunction()

# A shell command in a fresh working directory of its own (CMAKE_CURRENT_BINARY_DIR/NAME).
function(add_dosbox_shell_test name command)
    add_test(NAME ${name} COMMAND sh -c "${command}"
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    dosbox_test_properties(${name} 300)
endfunction()

# The start-up transcript and exit code of EXE against the native program's on the same machine
# settings (expect_transcript.cmake), or against EXPECTED where there is no native run to compare
# with; CHECKER.COM runs before and after.
#   dosbox_transcript_test(NAME EXE exe HOST raw|xms EXIT_CODE code [SOUND gus|sb|none]
#       [MEMORY_MB 16] [NATIVE_KB kb] [EXPECTED text] [LOADER com] [LOADER_OPTIONS options]
#       [LOADER_LINES line...] [TIMEOUT 300])
function(dosbox_transcript_test name)
    cmake_parse_arguments(PARSE_ARGV 1 check ""
                          "EXE;HOST;EXIT_CODE;SOUND;MEMORY_MB;NATIVE_KB;EXPECTED;LOADER;LOADER_OPTIONS;TIMEOUT"
                          "LOADER_LINES")
    dosbox_default(check_SOUND none)
    dosbox_default(check_MEMORY_MB 16)
    dosbox_default(check_NATIVE_KB 15360)
    dosbox_default(check_TIMEOUT 300)
    set(expected "")
    if(DEFINED check_EXPECTED)
        set(expected "-DEXPECTED=${check_EXPECTED}")
    endif()
    add_test(NAME ${name}
             COMMAND "${CMAKE_COMMAND}" "-DRUNNER=${dosbox_run}" "-DEXE=${check_EXE}"
                     "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}" -DHOST=${check_HOST}
                     -DSOUND=${check_SOUND} -DMEMORY_MB=${check_MEMORY_MB}
                     -DNATIVE_MEMORY_KB=${check_NATIVE_KB} -DEXIT_CODE=${check_EXIT_CODE}
                     "-DNATIVE=$<TARGET_FILE:intro>"
                     "-DENVIRONMENT=${dosbox_environment_${check_SOUND}}" ${expected}
                     "-DLOADER=${check_LOADER}" "-DLOADER_OPTIONS=${check_LOADER_OPTIONS}"
                     "-DLOADER_LINES=${check_LOADER_LINES}"
                     "-DCHECKER=${DOS_BUILD_DIR}/CHECKER.COM"
                     -P "${dosbox_checks_dir}/expect_transcript.cmake")
    dosbox_test_properties(${name} ${check_TIMEOUT})
endfunction()

# The exception report of LUMENDIV.EXE (crt0 divides by zero) on HOST (expect_exception.cmake).
#   dosbox_exception_test(NAME HOST raw|xms [LOADER com] [LOADER_LINES line...])
function(dosbox_exception_test name)
    cmake_parse_arguments(PARSE_ARGV 1 check "" "HOST;LOADER" "LOADER_LINES")
    add_test(NAME ${name}
             COMMAND "${CMAKE_COMMAND}" "-DRUNNER=${dosbox_run}"
                     "-DEXE=${DOS_BUILD_DIR}/LUMENDIV.EXE"
                     "-DIMAGE=${DOS_BUILD_DIR}/lumen_divide/image.elf" "-DNM=${CMAKE_NM}"
                     "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}" -DHOST=${check_HOST}
                     "-DCHECKER=${DOS_BUILD_DIR}/CHECKER.COM" "-DLOADER=${check_LOADER}"
                     "-DLOADER_LINES=${check_LOADER_LINES}"
                     -P "${dosbox_checks_dir}/expect_exception.cmake")
    dosbox_test_properties(${name} 300)
endfunction()

# The title picture (a screenshot while it waits for a key) shows the same colours in every pixel
# as the native program's recorded first picture.
#   dosbox_title_picture_test(NAME HOST raw|xms [LOADER com])
function(dosbox_title_picture_test name)
    cmake_parse_arguments(PARSE_ARGV 1 check "" "HOST;LOADER" "")
    dosbox_run_words(dosbox "${DOS_EXECUTABLE}" ${check_HOST} none "${check_LOADER}")
    add_dosbox_shell_test(${name} "rm -rf native && \
        '$<TARGET_FILE:intro>' --headless --sound none --record native --keys 3000:esc \
            > /dev/null && \
        DOSBOX_SCREENSHOT_AT=10 ${dosbox} && \
        '$<TARGET_FILE:dos_picture_compare>' dosbox/capture/lumen_000.png native/000001.png 0")
endfunction()

# LUMENPIC.EXE holds the picture of TICK (the show's clock moved as the harness moves it): the
# screenshot, SECONDS in, equals the native harness's picture of that tick but for at most
# TOLERANCE pixels.
#   dosbox_picture_test(NAME TICK tick TOLERANCE pixels SECONDS seconds HOST raw|xms [LOADER com])
function(dosbox_picture_test name)
    cmake_parse_arguments(PARSE_ARGV 1 check "" "TICK;TOLERANCE;SECONDS;HOST;LOADER" "")
    dosbox_run_words(dosbox "${DOS_BUILD_DIR}/LUMENPIC.EXE" ${check_HOST} gus "${check_LOADER}")
    add_dosbox_shell_test(${name} "rm -rf native && mkdir native && \
        '$<TARGET_FILE:harness_native>' native gus && \
        DOSBOX_ARGUMENTS=${check_TICK} DOSBOX_KEY_BEFORE=space DOSBOX_CYCLES=100000 \
        DOSBOX_SCREENSHOT_AT=${check_SECONDS} ${dosbox} && \
        '$<TARGET_FILE:dos_picture_compare>' dosbox/capture/lumen_000.png \
            native/frame-0${check_TICK}.bin ${check_TOLERANCE}")
endfunction()

# 15 s of DOSBox's mixer output on SOUND's card: no second of silence, and the loudness, 100 ms at
# a time, following the native recording's.
#   dosbox_sound_test(NAME SOUND gus|sb HOST raw|xms [LOADER com])
function(dosbox_sound_test name)
    cmake_parse_arguments(PARSE_ARGV 1 check "" "SOUND;HOST;LOADER" "")
    dosbox_run_words(dosbox "${DOS_EXECUTABLE}" ${check_HOST} ${check_SOUND} "${check_LOADER}")
    add_dosbox_shell_test(${name} "rm -rf native && \
        '$<TARGET_FILE:intro>' --headless --sound ${check_SOUND} --record native \
            --keys 1000:space,30000:esc > /dev/null && \
        DOSBOX_WAV='4 15' ${dosbox} && \
        '$<TARGET_FILE:dos_sound_compare>' dosbox/capture/lumen_000.wav native/sound.wav 0.8")
endfunction()
