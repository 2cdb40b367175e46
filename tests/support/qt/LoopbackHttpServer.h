#pragma once

// An HTTP/1.1 server on the loopback interface for the application's tests: it answers every
// request with the response it was given, or holds the answer until told, and keeps the head of
// every request it received.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace corvale::testing {

class LoopbackHttpServer final : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers = {};
        QByteArray body = {};
        /// Answer only when `answerHeld` is called.
        bool held = false;
    };

    LoopbackHttpServer();

    /// The address of `path` on this server.
    [[nodiscard]] QUrl url(const QString& path) const;

    void respondWith(Response response) { response_ = std::move(response); }

    /// The request line and headers of every request received, in order.
    [[nodiscard]] const QList<QByteArray>& requests() const { return requests_; }

    /// Answers the requests held so far; those whose client went away meanwhile are counted as
    /// abandoned.
    void answerHeld();
    [[nodiscard]] int abandonedCount() const { return abandoned_; }

private:
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer server_;
    Response response_;
    QList<QByteArray> requests_;
    QList<QPointer<QTcpSocket>> held_;
    int abandoned_ = 0;
};

}  // namespace corvale::testing
