# The show code (core, intro, music, scene, render) is freestanding-style C++: no exceptions, no RTTI,
# no thread-safe statics, and it reaches the outside only through the platform and interface
# headers. Each subsystem is a static library of every .cpp in its folder.
function(add_show_library name)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)
    target_link_libraries(${name} PUBLIC platform_interface)
endfunction()

# Tools and tests share one way of globbing a folder into an executable.
function(add_globbed_executable name directory)
    file(GLOB sources CONFIGURE_DEPENDS "${directory}/*.cpp")
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# One row of a table of cases, "a:b:c", into the variables named after it, in order; a field
# that the row does not have is empty. table_row("${run}" host sound memory_mb)
function(table_row row)
    string(REPLACE ":" ";" fields "${row}")
    list(LENGTH fields count)
    set(index 0)
    foreach(variable ${ARGN})
        set(value "")
        if(index LESS count)
            list(GET fields ${index} value)
        endif()
        set(${variable} "${value}" PARENT_SCOPE)
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()
