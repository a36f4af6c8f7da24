#pragma once
// Raw-socket clients of a server on this machine.
#include <QtGlobal>
#include <netinet/in.h>
#include <sys/socket.h>

// Connects fd to 127.0.0.1:port; answers ::connect's result.
inline int connectToLoopback(int fd, quint16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
}
