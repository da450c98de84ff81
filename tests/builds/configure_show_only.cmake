# cmake -DSOURCE_DIR=... -DWORK_DIR=... -P configure_show_only.cmake
# The show, its content tools and the makers' tool configure without GoogleTest, Google
# Benchmark and SDL2, as ./run builds them: a fresh configuration with the tests and benchmarks
# off and no sdl2 for pkg-config, which must have the show's and the tools' targets and leave
# out the host program, that alone needs the window.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
set(pkgconfig "${WORK_DIR}/pkgconfig")
file(MAKE_DIRECTORY "${pkgconfig}")
execute_process(COMMAND pkg-config --variable pc_path pkg-config OUTPUT_VARIABLE pc_path
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE ":" ";" pc_directories "${pc_path}")
foreach(directory ${pc_directories})
    file(GLOB pc_files "${directory}/*.pc")
    foreach(file ${pc_files})
        get_filename_component(name "${file}" NAME)
        if(NOT name STREQUAL "sdl2.pc" AND NOT EXISTS "${pkgconfig}/${name}")
            file(CREATE_LINK "${file}" "${pkgconfig}/${name}" SYMBOLIC)
        endif()
    endforeach()
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig}")
set(ENV{PKG_CONFIG_PATH} "")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF -DINTRO_BENCHMARKS=OFF
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT code STREQUAL "0")
    message(FATAL_ERROR "the configuration failed:\n${output}${errors}")
endif()
if(NOT output MATCHES "SDL2 not found: no host program")
    message(FATAL_ERROR "SDL2 was found after all:\n${output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build" --target help
                OUTPUT_VARIABLE targets)
foreach(target show_intro show_core embedded_data contenttool introtool)
    if(NOT targets MATCHES "(^|\n)${target}:")
        message(FATAL_ERROR "no target ${target} without the test libraries:\n${targets}")
    endif()
endforeach()
foreach(target intro benchmarks render_tests)
    if(targets MATCHES "(^|\n)${target}:")
        message(FATAL_ERROR "target ${target} is there without its libraries")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
