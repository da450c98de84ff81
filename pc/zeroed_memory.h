// Zeroed arrays for the machine's large memories, from calloc: the host maps fresh pages on
// first use, so the megabytes a run never touches cost it no time.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace platform {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeDeleter>;

// count zeroed elements of a type whose zero bytes are its zero value (integers, pointers).
template <typename T>
ZeroedArray<T> zeroedArray(size_t count) {
    void* memory = std::calloc(count > 0 ? count : 1, sizeof(T));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return ZeroedArray<T>(static_cast<T*>(memory));
}

}  // namespace platform
