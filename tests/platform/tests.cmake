# The whole show on the emulated PC, headless: it ends with the farewell and exit code 0.
add_test(NAME intro_headless_run
         COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro> -DARGUMENTS=--headless
                 -DEXIT_CODE=0 "-DLAST_LINE=and remember: we can do better.."
                 -P "${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake")
