#pragma once
// The far end of a pseudo-terminal standing in for a device on a PC port:
// raw mode, and what arrived within a short while.
#include "PseudoTerminal.h"

#include <QByteArray>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

class PtyLine : public PseudoTerminal {
public:
    PtyLine()
    {
        termios raw{};
        if (master >= 0 && ::tcgetattr(master, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(master, TCSANOW, &raw);
        }
    }
    // Up to a second for want bytes; what came.
    QByteArray received(int want)
    {
        QByteArray got;
        for (int i = 0; i < 100 && got.size() < want; ++i) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[256];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        return got;
    }
};
