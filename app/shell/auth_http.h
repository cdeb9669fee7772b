#pragma once

#include "app/support/task_guard.h"
#include "app/support/timer_factory.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <chrono>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

// The sign-in client's own small HTTP layer: one POST with a limit on the whole exchange, giving
// the status and the body. Kept private to the sign-in client; the cloud clients have their own.
namespace mivo::shell {

struct AuthHttpAnswer {
    int status = 0;
    QByteArray body;
};

// A request that got no HTTP answer: the network failed, the limit passed, or the client was
// closed. The text never carries the request's address (its "key" parameter is a secret).
class AuthHttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class AuthHttpTimeout : public AuthHttpError {
  public:
    using AuthHttpError::AuthHttpError;
};

class AuthHttp {
  public:
    // timers: the limit of each request.
    explicit AuthHttp(std::shared_ptr<support::TimerFactory> timers =
                          std::make_shared<support::QtTimerFactory>());
    ~AuthHttp();
    AuthHttp(const AuthHttp&) = delete;
    AuthHttp& operator=(const AuthHttp&) = delete;

    // Posts body; the answer, headers and body, must be complete within limit.
    QCoro::Task<AuthHttpAnswer> post(QUrl url, QByteArray contentType, QByteArray body,
                                     std::chrono::milliseconds limit);

    // Aborts every request in flight; every later request fails at once.
    void close();

  private:
    std::shared_ptr<support::TimerFactory> timers_;
    std::unique_ptr<QNetworkAccessManager> network_;
    // Closed by close(): a request that resumes afterwards gives no answer.
    support::TaskGuard open_;
};

} // namespace mivo::shell
