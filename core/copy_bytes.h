// copyBytes: a copy inside the data space by double words on the 386, where the DOS runtime's
// memcpy goes byte by byte; memcpy elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

inline void copyBytes(void* to, const void* from, uint32_t count) {
#if defined(__i386__)
    uint32_t words = count / 4;
    uint32_t bytes = count % 4;
    asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
#else
    if (count != 0) {  // a source of nothing may be no array at all
        std::memcpy(to, from, count);
    }
#endif
}
