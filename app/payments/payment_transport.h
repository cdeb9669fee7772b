#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

// The byte transport between the payment controller and a card-terminal adapter. The controller
// makes a fresh one for every connection and for every port listing, and closes and drops it on
// disconnect; a transport is never reused across connections.
namespace mivo::payments {

class PaymentTransport : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // Opens the named port; chunks are delivered from then on. Throws the open's failure.
    virtual QCoro::Task<> open(QString port) = 0;
    // Hands the bytes to the adapter. Throws when they could not be handed over.
    virtual QCoro::Task<> write(QByteArray bytes) = 0;
    // Stops delivering and releases the port; safe on a closed transport.
    virtual QCoro::Task<> close() = 0;
    // The port names this transport can open.
    virtual QCoro::Task<QStringList> availablePorts() = 0;

  signals:
    // Received bytes in arrival order. Chunk borders carry no meaning: a line may be split over
    // chunks and a chunk may hold several lines. A chunk reaches only the listeners connected
    // when it is delivered.
    void received(const QByteArray& chunk);
    // The connection is lost or the transport has failed; the listener then disconnects.
    void failed(const QString& message);
    // The stream has ended for good.
    void ended();
};

} // namespace mivo::payments
