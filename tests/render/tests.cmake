# The renderer's tests compile small scenes with the scene compiler.
target_link_libraries(render_tests PRIVATE scenec)
# ... and run introtool render-frame.
add_dependencies(render_tests introtool)

# The renderer's fast paths as the DOS build compiles them for the 386, against its plain code,
# frame by frame through the three scenes: bench/i386 configured and built with this build's
# embedded data, then run with --check. Only where the compiler can build 32-bit programs.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -m32)
set(CMAKE_REQUIRED_LINK_OPTIONS -m32)
check_cxx_source_compiles("int main() { return 0; }" INTRO_HAVE_32_BIT_PROGRAMS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(INTRO_HAVE_32_BIT_PROGRAMS AND NOT INTRO_SANITIZE AND NOT INTRO_FUZZ)
    set(i386_build "${PROJECT_BINARY_DIR}/render-i386")
    add_test(NAME render_i386_fast_paths_match_the_plain_code
             COMMAND sh -c "cmake -S '${PROJECT_SOURCE_DIR}/bench/i386' -B '${i386_build}' \
-G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
-DEMBEDDED_DATA_SOURCE='${PROJECT_BINARY_DIR}/data/embedded_data.cpp' > /dev/null && \
cmake --build '${i386_build}' > /dev/null && '${i386_build}/render_i386' --check")
    set_tests_properties(render_i386_fast_paths_match_the_plain_code PROPERTIES TIMEOUT 600)
endif()
