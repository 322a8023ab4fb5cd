// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/closing_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <iterator>

namespace {

// The handler may only write: the window is closed from the event loop, which reads the
// other end of the pair.
int signalPair[2] = {-1, -1};
constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction before[std::size(Caught)];

void noteSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t put = ::write(signalPair[0], &byte, 1);
    errno = saved;
}

}  // namespace

ClosingSignals::ClosingSignals(QWidget& window) : window_(window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPair) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ClosingSignals::closeWindow);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Caught); ++i) ::sigaction(Caught[i], &action, &before[i]);
}

ClosingSignals::~ClosingSignals() {
    if (notifier_)
        for (std::size_t i = 0; i < std::size(Caught); ++i)
            ::sigaction(Caught[i], &before[i], nullptr);
    delete notifier_;
    for (int& fd : signalPair) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void ClosingSignals::closeWindow() {
    char bytes[64];
    while (::read(signalPair[1], bytes, sizeof bytes) > 0) {
    }
    // A close the window refuses (a quality it cannot store) leaves it open for the user, as
    // the close button does; the next signal asks again.
    window_.close();
}
