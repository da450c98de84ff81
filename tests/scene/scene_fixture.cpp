// The engine's fatal exit in these tests: the message is kept and the call unwinds to the test.
#include "scene_fixture.h"

#include "core/fatal_error.h"

namespace scenetest {

std::string fatalMessage;
std::jmp_buf* fatalReturn = nullptr;

}  // namespace scenetest

void reportFatalError(const char* message) {
    scenetest::fatalMessage = message;
    if (scenetest::fatalReturn == nullptr) {
        ADD_FAILURE() << "unexpected fatal exit: " << message;
        std::abort();
    }
    std::longjmp(*scenetest::fatalReturn, 1);
}
