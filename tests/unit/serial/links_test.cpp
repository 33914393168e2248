// The real port implementations against a pseudo-terminal and a loopback listener.

#include "serial/comport.h"
#include "serial/networklink.h"
#include "serial/outputqueue.h"
#include "serial/seriallink.h"
#include "support/pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace tarn::serial;
using tarn::testing::Pty;
using tarn::testing::waitUntil;

namespace {
const QByteArray pollFrame = QByteArray::fromHex("FB0C0CFE");
const QByteArray forceStandby = QByteArray::fromHex("FB030205FE");

NetworkAddress rawAddress(quint16 port) {
    NetworkAddress a;
    a.host = "127.0.0.1";
    a.port = port;
    return a;
}

// A network link reports open only once its connection is made.
bool openSoon(Link& link) {
    return waitUntil([&] { return link.open(LineSettings{}); }, 5000);
}

QByteArray readAtLeast(Link& link, qsizetype count) {
    QByteArray got;
    waitUntil([&] {
        got += link.readAll();
        return got.size() >= count;
    });
    return got;
}
} // namespace

class SerialLinkTest : public ::testing::Test, private tarn::testing::WithApplication {
protected:
    Pty pty;
};

TEST_F(SerialLinkTest, WritesFramesByteExactAndReadsEveryByte) {
    ASSERT_TRUE(pty.ok());
    SerialDeviceLink link(pty.path());
    ASSERT_TRUE(link.open(LineSettings{}));
    ASSERT_TRUE(link.write(pollFrame));
    ASSERT_TRUE(link.write(forceStandby));
    EXPECT_EQ(pty.receive(9), pollFrame + forceStandby);

    QByteArray all;
    for (int i = 0; i < 4096; ++i)
        all.append(char(i % 256)); // every byte value, 0x0A and 0x0D included
    ASSERT_TRUE(pty.send(all));
    EXPECT_EQ(readAtLeast(link, all.size()), all);
}

TEST_F(SerialLinkTest, PortHeldByAnotherProgramFailsToOpen) {
    ASSERT_TRUE(pty.ok());
    SerialDeviceLink first(pty.path());
    ASSERT_TRUE(first.open(LineSettings{}));
    SerialDeviceLink second(pty.path());
    EXPECT_FALSE(second.open(LineSettings{}));
    first.close();
    EXPECT_TRUE(second.open(LineSettings{}));
}

TEST_F(SerialLinkTest, MissingDeviceFailsToOpen) {
    SerialDeviceLink link("/dev/tarn-no-such-device");
    EXPECT_FALSE(link.open(LineSettings{}));
    EXPECT_FALSE(link.isOpen());
}

TEST_F(SerialLinkTest, FrameWrittenJustBeforeCloseReachesTheLine) {
    ASSERT_TRUE(pty.ok());
    SerialDeviceLink link(pty.path());
    ASSERT_TRUE(link.open(LineSettings{}));
    ASSERT_TRUE(link.write(forceStandby));
    link.close(); // no event loop ran between write and close
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(pty.receive(5), forceStandby);
}

TEST_F(SerialLinkTest, PortThatWentAwayClosesItselfAndReopensWhenBack) {
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir;
    const QString linkPath = dir.path() + "/amp";
    ASSERT_TRUE(QFile::link(pty.path(), linkPath));
    PortMap map({{1, linkPath}});
    ComPort port(map);
    ASSERT_TRUE(port.setPortNumber(1));
    ASSERT_TRUE(port.open());

    pty.hangUp();
    QFile::remove(linkPath);
    EXPECT_TRUE(waitUntil([&] {
        port.readAll();
        return !port.isOpen();
    })) << "a hung-up device must read as closed";
    EXPECT_FALSE(port.open());

    Pty back;
    ASSERT_TRUE(QFile::link(back.path(), linkPath));
    ASSERT_TRUE(port.open());
    ASSERT_TRUE(port.write(pollFrame));
    EXPECT_EQ(back.receive(4), pollFrame);
}

class NetworkLinkTest : public ::testing::Test, private tarn::testing::WithApplication {
protected:
    NetworkLinkTest() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection,
                         [this] { peer.reset(server.nextPendingConnection()); });
    }
    QByteArray peerReceive(qsizetype count) {
        QByteArray got;
        waitUntil([&] {
            if (peer)
                got += peer->readAll();
            return got.size() >= count;
        });
        return got;
    }
    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(NetworkLinkTest, CarriesBytesBothWaysUnchanged) {
    NetworkLink link(rawAddress(server.serverPort()));
    ASSERT_TRUE(openSoon(link));
    ASSERT_TRUE(waitUntil([&] { return peer != nullptr; }));
    ASSERT_TRUE(link.write(pollFrame));
    EXPECT_EQ(peerReceive(4), pollFrame);
    QByteArray all;
    for (int i = 0; i < 2048; ++i)
        all.append(char(i % 256));
    peer->write(all);
    EXPECT_EQ(readAtLeast(link, all.size()), all);
}

TEST_F(NetworkLinkTest, RefusedServerFailsWithoutBlockingAndSaysWhy) {
    const quint16 port = server.serverPort();
    server.close();
    PortMap map({{5, QString("tcp://127.0.0.1:%1").arg(port)}});
    ComPort com(map);
    ASSERT_TRUE(com.setPortNumber(5));
    EXPECT_TRUE(com.isNetwork(5));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(com.open());
    EXPECT_LT(clock.elapsed(), 250) << "open() must not wait for the network";
    EXPECT_TRUE(com.isConnecting());

    ASSERT_TRUE(waitUntil([&] { return !com.isConnecting(); }));
    EXPECT_FALSE(com.open()) << "the failed attempt is reported once";
    EXPECT_FALSE(com.isConnecting());
    EXPECT_TRUE(com.errorString().contains("refused", Qt::CaseInsensitive))
        << com.errorString().toStdString();
    EXPECT_FALSE(com.open());
    EXPECT_TRUE(com.isConnecting()) << "the next open() tries again";
}

TEST_F(NetworkLinkTest, FrameWrittenJustBeforeCloseReachesTheServer) {
    NetworkLink link(rawAddress(server.serverPort()));
    ASSERT_TRUE(openSoon(link));
    ASSERT_TRUE(link.write(forceStandby));
    link.close();
    EXPECT_EQ(peerReceive(5), forceStandby);
}

TEST_F(NetworkLinkTest, ServerDroppingTheLineIsSeenAndReopenWorks) {
    PortMap map({{5, QString("tcp://127.0.0.1:%1").arg(server.serverPort())}});
    ComPort port(map);
    ASSERT_TRUE(port.setPortNumber(5));
    ASSERT_TRUE(waitUntil([&] { return port.open(); }));
    ASSERT_TRUE(waitUntil([&] { return peer != nullptr; }));
    peer->close();
    EXPECT_TRUE(waitUntil([&] { return !port.isOpen(); }));
    EXPECT_FALSE(port.errorString().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return port.open(); }));
    ASSERT_TRUE(
        waitUntil([&] { return peer && peer->state() == QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(port.write(pollFrame));
    EXPECT_EQ(peerReceive(4), pollFrame);
}

// A peer that stops reading: the bytes pile up in this computer's send queue, where the
// panel must see them before it writes the next poll.
TEST_F(NetworkLinkTest, SystemSendQueueCountsBytesTheSocketHandedOver) {
    server.pauseAccepting();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray block(64 * 1024, 'x');
    const auto queued = [&] { return socketOutputQueue(client.socketDescriptor()); };
    for (int i = 0; i < 2048 && queued() == 0; ++i) {
        client.write(block);
        waitUntil([&] { return client.bytesToWrite() == 0 || queued() > 0; }, 5000);
    }
    EXPECT_GT(queued(), 0) << "bytes the peer did not take must count as not yet sent";
}

TEST_F(NetworkLinkTest, FloodKeepsOnlyTheNewestBytesAndTheNextFrameGetsThrough) {
    NetworkLink link(rawAddress(server.serverPort()));
    ASSERT_TRUE(openSoon(link));
    ASSERT_TRUE(waitUntil([&] { return peer != nullptr; }));
    const QByteArray flood(1024 * 1024, char(0x55));
    for (int i = 0; i < 16; ++i)
        peer->write(flood);
    const QByteArray status = QByteArray::fromHex("FB0100020304050607FE");
    peer->write(status);
    QByteArray last;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QByteArray got = link.readAll();
            EXPECT_LE(got.size(), SerialPort::ReceiveLimit);
            if (!got.isEmpty())
                last = got;
            return last.endsWith(status);
        },
        20000));
}

TEST_F(NetworkLinkTest, PrivateKeyOthersCanReadIsRefusedBeforeAnyConnection) {
    QTemporaryDir dir;
    QFile key(dir.path() + "/me.key");
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("-----BEGIN PRIVATE KEY-----\n");
    key.close();
    ASSERT_TRUE(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther));
    NetworkAddress a = rawAddress(server.serverPort());
    a.tls = true;
    a.certFile = dir.path() + "/me.crt";
    a.keyFile = key.fileName();
    NetworkLink link(a);
    EXPECT_FALSE(link.open(LineSettings{}));
    EXPECT_FALSE(link.isConnecting());
    EXPECT_TRUE(link.errorString().contains("other users")) << link.errorString().toStdString();
}

TEST_F(NetworkLinkTest, PortServerRefusingLineControlIsAFailedOpenThatSaysWhy) {
    NetworkAddress a = rawAddress(server.serverPort());
    a.telnet = true;
    NetworkLink link(a);
    EXPECT_FALSE(link.open(LineSettings{}));
    ASSERT_TRUE(waitUntil([&] { return peer != nullptr; }));
    const char dont[] = {char(0xFF), char(0xFE), char(44)}; // DONT COM-PORT-OPTION
    peer->write(dont, sizeof dont);
    ASSERT_TRUE(waitUntil([&] { return !link.isConnecting(); }));
    EXPECT_FALSE(link.open(LineSettings{}));
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(link.errorString().contains("RFC 2217")) << link.errorString().toStdString();
}
