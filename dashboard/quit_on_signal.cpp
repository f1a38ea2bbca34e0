// SPDX-License-Identifier: GPL-3.0-or-later
#include "quit_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

#include "link_interrupt.h"

namespace tb {

namespace {

int wakeFd = -1;

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd, &byte, 1);
    errno = saved;
}

}  // namespace

void QuitOnTerminationSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    wakeFd = fds[1];
    // A wait for the server's answer ends at once too (the byte stays for the
    // notifier, which then ends the loop).
    SetLinkInterrupt(fds[0]);
    auto* notifier =
        new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[0]] {
        char buf[16];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // The first signal asks the loop to end; the next one takes the default
    // action, so a program stuck in a send to a hung server still ends.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace tb
