#pragma once

#include "app/devices/breadcrumb.h"
#include "app/support/clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

class QNetworkAccessManager;

namespace mivo::devices {

// Where the error-reporting service takes events, read from a DSN of the form
// "https://<public key>@<host>[:port]/<project id>".
struct ErrorReportingEndpoint {
    QUrl envelopeUrl;  // <scheme>://<host>[:port]/api/<project id>/envelope/
    QString publicKey; // sent in the X-Sentry-Auth header, never in a log

    // Absent for an empty or malformed DSN: reporting is then off.
    static std::optional<ErrorReportingEndpoint> fromDsn(const QString& dsn);
};

struct ErrorReporterOptions {
    QString dsn;
    QString release;     // "mivobox@1.0.22"
    QString environment; // "production"
    int maxBreadcrumbs = 120;
};

// One error as the service receives it.
struct ErrorEvent {
    QString typeName;
    QString text;
    QString stackTrace; // may be empty
    QString level = QStringLiteral("error");
    QStringList fingerprint;
    std::map<QString, QString> tags;                                    // the event's own scope
    nlohmann::ordered_json contexts = nlohmann::ordered_json::object(); // name -> object
};

// The error-reporting client: keeps the last breadcrumbs and the global scope tags and sends
// each event as one envelope (the Sentry envelope format) to the endpoint of the DSN, without
// waiting for the answer. Every text it sends passes through redactSecrets first. A send that
// fails is dropped. Calls may come from any thread; the sending happens on the thread the
// client lives on.
class ErrorReporter : public QObject {
    Q_OBJECT

  public:
    ErrorReporter(ErrorReporterOptions options, std::shared_ptr<const support::Clock> clock,
                  QObject* parent = nullptr);
    ~ErrorReporter() override;

    bool enabled() const { return endpoint_.has_value(); }

    void addBreadcrumb(const Breadcrumb& breadcrumb);
    QList<Breadcrumb> breadcrumbs() const;

    // The global scope: tags every later event carries (the booth id and version).
    void setTag(const QString& key, const QString& value);
    void removeTag(const QString& key);

    // Starts sending the event and returns at once; returns the event id ("" when reporting is
    // off and nothing is sent).
    QString captureEvent(const ErrorEvent& event);

    // The envelope that captureEvent would send, for a given event id.
    QByteArray buildEnvelope(const ErrorEvent& event, const QString& eventId) const;

  signals:
    // The service answered the event (ok: a 2xx answer) or the send failed.
    void eventSent(const QString& eventId, bool ok);

  private:
    void post(const QString& eventId, const QByteArray& envelope);

    const ErrorReporterOptions options_;
    const std::shared_ptr<const support::Clock> clock_;
    const std::optional<ErrorReportingEndpoint> endpoint_;
    QNetworkAccessManager* network_;

    mutable std::mutex mutex_;
    std::deque<Breadcrumb> breadcrumbs_;
    std::map<QString, QString> tags_;
};

// The client of the process, set up by the start-up sequence; nullptr before that (breadcrumbs
// and reports are then dropped). UI thread.
ErrorReporter* processErrorReporter();
void setProcessErrorReporter(ErrorReporter* reporter);

} // namespace mivo::devices
