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
