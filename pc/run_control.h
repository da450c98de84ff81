// How a run of the 32-bit program is held on the host: where the program's ways out (the
// interface's exits, the exception report, a stop) come back to, and how a fault of the
// processor in show code becomes an exception vector with its address. The machine owns one
// (MachineSettings::runControl to give another); PosixRunControl is Linux's: a sigsetjmp for
// the ways out, and SIGFPE, SIGILL, SIGSEGV and SIGBUS caught on a stack of their own.
#pragma once

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <functional>

namespace platform {

class RunControl {
  public:
    struct Fault {
        uint8_t vector;  // 00h division, 06h invalid opcode, 0Dh general protection
        uint32_t eip;    // the faulting instruction's offset in its module
    };

    virtual ~RunControl() = default;
    // Calls body until it returns (exit code 0) or end() is called (its code). A fault inside
    // body calls onFault in ordinary context, still within the run, which ends it with end().
    virtual int run(const std::function<void()>& body,
                    const std::function<void(const Fault&)>& onFault) = 0;
    // Back into run(), which returns exitCode; the frames in between own nothing.
    [[noreturn]] virtual void end(int exitCode) = 0;
};

class PosixRunControl final : public RunControl {
  public:
    int run(const std::function<void()>& body,
            const std::function<void(const Fault&)>& onFault) override;
    [[noreturn]] void end(int exitCode) override;
    // For the signal handler: back into run(), which reports the fault.
    [[noreturn]] void fault();

  private:
    sigjmp_buf jump_;
    int exitCode_ = 0;
    Fault fault_{};
};

}  // namespace platform
