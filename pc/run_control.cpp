// The POSIX run control: sigsetjmp for the ways out, the fault signals for the exceptions.
#include "pc/run_control.h"

#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>

#include <stdexcept>

namespace platform {

namespace {

PosixRunControl* activeRun = nullptr;  // the one inside run(), for the fault handler

// The offset of a code address in its module, as the EIP of the report.
uint32_t codeOffset(uintptr_t address) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fbase != nullptr) {
        address -= reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    return static_cast<uint32_t>(address);
}

uintptr_t faultingInstruction(const siginfo_t* info, void* context) {
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return reinterpret_cast<uintptr_t>(info->si_addr);
#endif
    (void)info;
}

volatile sig_atomic_t faultVector = 0;
volatile uintptr_t faultAddress = 0;

void handleFaultSignal(int signal, siginfo_t* info, void* context) {
    PosixRunControl* run = activeRun;
    if (run == nullptr) {
        ::signal(signal, SIG_DFL);
        return;  // the fault happens again, now with the default action
    }
    faultVector = signal == SIGFPE ? 0x0 : signal == SIGILL ? 0x6 : 0xD;
    faultAddress = faultingInstruction(info, context);
    run->fault();
}

const int faultSignals[] = {SIGFPE, SIGILL, SIGSEGV, SIGBUS};
alignas(16) char faultStack[64 * 1024];

}  // namespace

int PosixRunControl::run(const std::function<void()>& body,
                         const std::function<void(const Fault&)>& onFault) {
    if (activeRun != nullptr) {
        throw std::logic_error("Machine::run: a run is already in progress");
    }
    // The handlers and the stack are set for the run and put back however it ends (an
    // exception from the host's side included).
    struct Handlers {
        stack_t previousAlternate{};
        struct sigaction previousActions[4]{};
        explicit Handlers(PosixRunControl* run) {
            stack_t alternate{};
            alternate.ss_sp = faultStack;
            alternate.ss_size = sizeof faultStack;
            sigaltstack(&alternate, &previousAlternate);
            struct sigaction action {};
            action.sa_sigaction = handleFaultSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            for (int i = 0; i < 4; ++i) {
                sigaction(faultSignals[i], &action, &previousActions[i]);
            }
            activeRun = run;
        }
        ~Handlers() {
            activeRun = nullptr;
            for (int i = 0; i < 4; ++i) {
                sigaction(faultSignals[i], &previousActions[i], nullptr);
            }
            if ((previousAlternate.ss_flags & SS_DISABLE) == 0) {
                sigaltstack(&previousAlternate, nullptr);
            } else {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            }
        }
    } handlers(this);

    exitCode_ = 0;
    const int how = sigsetjmp(jump_, 1);
    if (how == 0) {
        body();
        exitCode_ = 0;
    } else if (how == 2) {
        // A processor exception in the program: its report, once, in ordinary context.
        if (sigsetjmp(jump_, 1) == 0) {
            fault_ = Fault{static_cast<uint8_t>(faultVector),
                           codeOffset(static_cast<uintptr_t>(faultAddress))};
            onFault(fault_);
        }
    }
    return exitCode_;
}

void PosixRunControl::end(int exitCode) {
    exitCode_ = exitCode;
    siglongjmp(jump_, 1);
}

void PosixRunControl::fault() {
    siglongjmp(jump_, 2);
}

}  // namespace platform
