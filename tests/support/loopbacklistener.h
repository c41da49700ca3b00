#pragma once

#include <QtGlobal>

// A listening TCP socket on 127.0.0.1 at a port the system picks, with the socket
// flags given (SOCK_NONBLOCK...) and the backlog; its descriptor and *port, or -1.
int listenOnLoopback(int flags, int backlog, quint16 *port);
