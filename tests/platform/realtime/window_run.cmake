# cmake -DPROGRAM=intro -DCHECK=realtime_check -DXVFB_RUN=xvfb-run -DWORK=dir -DKEYS=script
#       [-DHEADLESS_COMPARE=FROM_MS,TO_MS,MIN_PERCENT] -DMAX_LAG_MS=n -P window_run.cmake
# A real-time run of the show in a window on a virtual X server, recorded, with SDL's disk audio
# driver standing for the speaker; then the checks of realtime_check on what it showed and
# played. With HEADLESS_COMPARE, a headless run with the same keys gives the pictures to expect.
if(NOT XVFB_RUN)
    message(FATAL_ERROR "xvfb-run is missing (scripts/install-dependencies installs it)")
endif()

# A step that fails notes why in `failure`; the later steps of that attempt are skipped.
function(run)
    if(failure)
        return()
    endif()
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE output
                    ERROR_VARIABLE errors TIMEOUT 300)
    if(NOT code EQUAL 0)
        set(failure "${ARGN}: exit code ${code}\n${output}\n${errors}" PARENT_SCOPE)
        return()
    endif()
    message(STATUS "${output}")
endfunction()

# The virtual display's simulated vertical sync runs at about 64 Hz; against it the window can
# show only about nine of every ten of the show's 70 Hz pictures, as on a slower screen.
# Without it the window must show them all.
set(ENV{SDL_RENDER_VSYNC} 0)
set(ENV{SDL_AUDIODRIVER} disk)
set(ENV{SDL_DISKAUDIOFILE} "${WORK}/device.raw")
set(ENV{ASAN_OPTIONS} detect_leaks=0)
# Real time on a shared machine: another process can take the processor for longer than the
# show's lag allows, so a run gets three attempts, each recorded afresh.
foreach(attempt RANGE 1 3)
    set(failure "")
    file(REMOVE_RECURSE "${WORK}")
    file(MAKE_DIRECTORY "${WORK}")
    run("${XVFB_RUN}" -a -s "-screen 0 1280x1024x24" "${PROGRAM}" --scale 1 --keys "${KEYS}"
        --record "${WORK}/window")
    run("${CHECK}" audio "${WORK}/window/sound.wav" "${WORK}/device.raw" "${MAX_LAG_MS}")
    if(HEADLESS_COMPARE)
        run("${PROGRAM}" --headless --keys "${KEYS}" --record "${WORK}/headless")
        string(REPLACE "," ";" compare "${HEADLESS_COMPARE}")
        run("${CHECK}" pictures "${WORK}/headless" "${WORK}/window" ${compare})
    endif()
    if(NOT failure)
        break()
    endif()
    message(STATUS "attempt ${attempt} failed: ${failure}")
endforeach()
if(failure)
    message(FATAL_ERROR "${failure}")
endif()
file(REMOVE_RECURSE "${WORK}")
