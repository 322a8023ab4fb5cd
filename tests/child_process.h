// SPDX-License-Identifier: GPL-3.0-or-later
// Running a piece of a test in a child process: a call that might hang is cut off by a
// watchdog instead of hanging the suite, and the memory the child took can be read afterwards.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace child {

struct Outcome {
    bool exited = false;  // ended by itself, not by a signal
    int code = -1;        // its exit code when it exited
    int signal = 0;       // the signal that ended it otherwise (SIGALRM: the watchdog)
    long peakKiB = 0;     // its largest resident size beyond what it inherited at the fork
};

// Under AddressSanitizer freed memory is held back in quarantine (up to 256 MiB), so a
// child's peak there says little about the program's own use.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool PeaksMeasured = false;
#else
inline constexpr bool PeaksMeasured = true;
#endif

// The resident size of this process now, in KiB (0 where it cannot be read).
inline long ResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// Runs `body` in a forked child that exits with the body's result; the child is killed by
// SIGALRM after `watchdogSeconds`. The child leaves through _exit, running no exit handlers.
inline Outcome Run(const std::function<int()>& body, unsigned watchdogSeconds = 120) {
    std::fflush(nullptr);
    // The child starts with this process's pages resident (a sanitizer's own memory among
    // them): its peak counts from there.
    const long inherited = ResidentKiB();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(watchdogSeconds);
        int code = 125;
        try {
            code = body();
        } catch (...) {
            code = 124;
        }
        ::_exit(code);
    }
    Outcome outcome;
    if (pid < 0) return outcome;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peakKiB = usage.ru_maxrss > inherited ? usage.ru_maxrss - inherited : 0;
    return outcome;
}

}  // namespace child
