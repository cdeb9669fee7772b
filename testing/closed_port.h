#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace mivo::testing {

// A loopback port that nothing listens on (taken and given back again), for a peer that cannot
// be reached.
inline quint16 closedPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace mivo::testing
