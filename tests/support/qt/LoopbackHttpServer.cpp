/*
 * Gathers the bytes of each loopback connection until the request head is complete, then sends the
 * current response or queues the socket for a later release. Progress is kept in properties of the
 * socket itself, and Qt's event loop must run for requests to be noticed.
 */
#include "tests/support/qt/LoopbackHttpServer.h"

#include <QHostAddress>

namespace corvale::testing {

LoopbackHttpServer::LoopbackHttpServer() {
    // Port 0 makes the system pick a free port, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LoopbackHttpServer::read(QTcpSocket* socket) {
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    const qsizetype end = head.indexOf("\r\n\r\n");
    // A head can arrive in pieces: "GET / HT" waits for the next readyRead. Once answered, further
    // bytes such as a body record no second request.
    if (end < 0 || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    requests_.append(head.left(end));
    if (response_.held) {
        held_.append(socket);
    } else {
        answer(socket);
    }
}

void LoopbackHttpServer::answer(QTcpSocket* socket) {
    QByteArray message = "HTTP/1.1 " + QByteArray::number(response_.status) + ' ' + response_.reason + "\r\n";
    message += "Content-Length: " + QByteArray::number(response_.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response_.headers)
        message += name + ": " + value + "\r\n";
    message += "\r\n" + response_.body;
    socket->write(message);
    socket->disconnectFromHost();
}

void LoopbackHttpServer::answerHeld() {
    const auto held = std::exchange(held_, {});
    for (const QPointer<QTcpSocket>& socket : held) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            // The response is read now, so a respondWith made during the hold decides what is
            // sent.
            answer(socket);
        } else {
            ++abandoned_;
        }
    }
}

}  // namespace corvale::testing
