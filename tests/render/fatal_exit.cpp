// The renderer's tests draw only good scene data: a fatal exit is a test failure.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/fatal_error.h"

void reportFatalError(const char* message) {
    ADD_FAILURE() << "unexpected fatal exit: " << message;
    std::abort();
}
