// The benchmarks run the embedded scenes only: a fatal exit of the engine ends the program.
#include <cstdio>
#include <cstdlib>

#include "intro/fatal_error.h"

void reportFatalError(const char* message) {
    std::fprintf(stderr, "benchmarks: bad scene data: %s", message);
    std::exit(1);
}
