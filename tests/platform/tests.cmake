# The whole show on the emulated PC, headless: it ends with the farewell and exit code 0.
add_test(NAME intro_headless_run
         COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro> -DARGUMENTS=--headless
                 -DEXIT_CODE=0 "-DLAST_LINE=and remember: we can do better.."
                 -P "${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake")
# The window backend on the real clock (SDL's offscreen driver stands for a display): a key
# ends the title, Esc the show, through the show's own keyboard handler.
add_test(NAME intro_window_real_time_run
         COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro> "-DARGUMENTS=--keys;1000:space,2500:esc"
                 -DEXIT_CODE=0 "-DLAST_LINE=and remember: we can do better.."
                 -P "${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake")
# The display libraries keep allocations of their own to the end; leaks are the headless runs'
# and the unit tests' business.
set_tests_properties(intro_window_real_time_run PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0")
# In the window from a part on: the run before effect A goes by as fast as it can, then the
# clock follows the host's until Esc, a second and a bit later.
add_test(NAME intro_window_from_part_run
         COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro>
                 "-DARGUMENTS=--from-part;2;--keys;2000:space,34000:esc"
                 -DEXIT_CODE=0 "-DLAST_LINE=and remember: we can do better.."
                 -P "${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake")
set_tests_properties(intro_window_from_part_run PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0")
# Without a display and without --headless: one line and exit code 1.
add_test(NAME intro_without_display
         COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro> -DEXIT_CODE=1 -DLAST_LINE=
                 "-DERROR_TEXT=intro: no display available"
                 -P "${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake")
set_tests_properties(intro_without_display PROPERTIES
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=;SDL_VIDEODRIVER=")
include("${CMAKE_CURRENT_LIST_DIR}/show_runs.cmake")
# The host program tests run the built program.
add_dependencies(platform_tests intro)

# The window backend's tests, in a program of their own: LeakSanitizer needs full stacks to tell
# the display libraries' allocations (suppressed in the backend) from ours.
add_executable(platform_window_tests "${CMAKE_CURRENT_LIST_DIR}/window/window_test.cpp")
target_include_directories(platform_window_tests PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(platform_window_tests PRIVATE show linux_window GTest::gtest
                      GTest::gtest_main)
gtest_discover_tests(platform_window_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "LSAN_OPTIONS=fast_unwind_on_malloc=0")

# Real-time play in a window on a virtual X server (scripts/install-dependencies installs
# Xvfb): every picture of the headless run on screen, the sound within 50 ms of its time after
# a short and a long title. Real time cannot hold under the sanitizers' slowdown, and the runs
# go alone so that other tests do not take their processor: about 45 s of CI time.
add_executable(realtime_check "${CMAKE_CURRENT_LIST_DIR}/realtime/realtime_check.cpp")
add_dependencies(platform_tests realtime_check)
if(NOT INTRO_SANITIZE)
    find_program(XVFB_RUN xvfb-run)
    foreach(title 1000 5000)
        math(EXPR end "${title} + 3000")
        set(compare "")
        if(title EQUAL 1000)
            # A 25 s run, compared with the headless run from 1.5 s to 25.5 s.
            set(end 26000)
            set(compare "-DHEADLESS_COMPARE=1500,25500,97")
        endif()
        add_test(NAME intro_window_real_time_${title}ms_title
                 COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro>
                         -DCHECK=$<TARGET_FILE:realtime_check> "-DXVFB_RUN=${XVFB_RUN}"
                         "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/realtime_${title}"
                         "-DKEYS=${title}:space,${end}:esc" ${compare} -DMAX_LAG_MS=50
                         -P "${CMAKE_CURRENT_LIST_DIR}/realtime/window_run.cmake")
        set_tests_properties(intro_window_real_time_${title}ms_title PROPERTIES RUN_SERIAL TRUE)
    endforeach()
endif()
