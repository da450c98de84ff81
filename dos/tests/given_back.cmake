# Included by the DOSBox checks: what CHECKER.COM saw before and after the show is the same (the
# XMS block free again, interrupt 15h function 88h reporting the memory, the timer ticking on
# the real-mode handler).
file(READ "${WORK_DIR}/c/BEFORE.TXT" before)
file(READ "${WORK_DIR}/c/AFTER.TXT" after)
if(NOT before MATCHES "TIMER TICKS")
    message(FATAL_ERROR "the checker found no timer before the show:\n${before}")
endif()
if(NOT before STREQUAL after)
    message(FATAL_ERROR "not everything given back.\nbefore:\n${before}\nafter:\n${after}")
endif()
