# The record's hashing runs optimised in every build: it is most of the test's own work.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/run_record.cpp" PROPERTIES
                            COMPILE_OPTIONS "-O2")
