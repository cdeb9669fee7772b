#pragma once

#include "app/payments/payment_transport.h"
#include "app/payments/qibixx_protocol.h"
#include "testing/run_task.h"

#include <QList>
#include <QStringList>
#include <QTest>
#include <exception>
#include <ostream>

// Readable failure output for the transport tests' texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// What a transport delivered, as its listener sees it, and small helpers to run its tasks.
namespace mivo::payments {

inline constexpr int kPeerWaitMs = 15000; // generous: the peer runs on a loaded machine

class TransportListener {
  public:
    explicit TransportListener(PaymentTransport& transport) {
        QObject::connect(&transport, &PaymentTransport::received, &context_,
                         [this](const QByteArray& chunk) {
                             chunks.append(chunk);
                             for (const std::string& line : decoder_.add(chunk.toStdString())) {
                                 lines.append(QString::fromStdString(line));
                             }
                         });
        QObject::connect(&transport, &PaymentTransport::failed, &context_,
                         [this](const QString& message) { failures.append(message); });
    }

    bool waitForLine(const QString& line) {
        return QTest::qWaitFor([&] { return lines.contains(line); }, kPeerWaitMs);
    }
    bool waitForFailure() {
        return QTest::qWaitFor([&] { return !failures.isEmpty(); }, kPeerWaitMs);
    }

    QList<QByteArray> chunks;
    QStringList lines;
    QStringList failures;

  private:
    QObject context_;
    QibixxLineDecoder decoder_;
};

// Runs the task; its error's text, or "no error".
inline QString errorOf(QCoro::Task<> task) {
    try {
        testing::runTask(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

} // namespace mivo::payments
