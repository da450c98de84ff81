# Whole-show runs, headless.
set(farewell "and remember: we can do better..")

# Two runs with the same options record the same bytes: console, frames, frames.txt, sound.
# Esc 5 s into the first scene keeps them short; both music paths (the card's voices and the
# software mixer) are covered.
foreach(sound gus sb)
    add_test(NAME intro_deterministic_${sound}
             COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro>
                     "-DARGUMENTS=--headless;--sound;${sound};--keys;1000:space,6000:esc"
                     "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/deterministic-${sound}"
                     -P "${CMAKE_CURRENT_LIST_DIR}/expect_deterministic.cmake")
endforeach()

# Under ASan and UBSan (which end the run with an error exit on any report): the whole show on
# every sound path, and Esc in the middle of each of the five parts. Space ends the title at
# 1 s; the parts then begin 0, 30.7, 46.0, 75.8 and 88.3 s later.
if(INTRO_SANITIZE)
    set(device_gus "sound device: gravis ultrasound")
    set(device_sb "sound device: soundblaster")
    set(device_none "sound device: no sound")
    foreach(sound gus sb none)
        add_test(NAME intro_sanitized_whole_show_${sound}
                 COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro>
                         "-DARGUMENTS=--headless;--sound;${sound}" -DEXIT_CODE=0
                         "-DLAST_LINE=${farewell}" "-DOUTPUT_TEXT=${device_${sound}}"
                         -P "${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake")
    endforeach()
    set(esc_runs "scene1:gus:16000" "effect_a:sb:39000" "scene2:none:61000" "effect_b:gus:83000"
                 "scene3:sb:105000")
    foreach(run ${esc_runs})
        table_row("${run}" part sound esc)
        add_test(NAME intro_sanitized_esc_in_${part}
                 COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:intro>
                         "-DARGUMENTS=--headless;--sound;${sound};--keys;1000:space,${esc}:esc"
                         -DEXIT_CODE=0 "-DLAST_LINE=${farewell}"
                         "-DOUTPUT_TEXT=${device_${sound}}"
                         -P "${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake")
    endforeach()
endif()
