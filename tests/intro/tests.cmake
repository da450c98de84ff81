# Whole runs of the host program.
add_dependencies(intro_tests intro)
