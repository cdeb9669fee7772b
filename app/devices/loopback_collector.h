#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace mivo::devices::testing {

// A stand-in for the error-reporting service on a loopback port: takes HTTP/1.1 POSTs, answers
// each with the given status and keeps what it received.
class LoopbackCollector : public QObject {
    Q_OBJECT

  public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit LoopbackCollector(int status = 200, QObject* parent = nullptr);

    quint16 port() const { return server_.serverPort(); }
    // A DSN that names this collector.
    QString dsn(const QString& key, const QString& project) const;
    const QList<Request>& requests() const { return requests_; }

  signals:
    void received();

  private:
    void onConnection();

    QTcpServer server_;
    int status_;
    QList<Request> requests_;
};

} // namespace mivo::devices::testing
