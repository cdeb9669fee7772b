#pragma once

#include "app/shell/mivo_auth_session.h"

#include <QObject>
#include <exception>
#include <optional>

namespace mivo::shell {

// One token refresh that every caller asking while it runs shares: they wait for finished and
// then all read the same outcome.
class RefreshFlight : public QObject {
    Q_OBJECT

  public:
    bool done = false;
    std::optional<MivoAuthSession> session;
    std::exception_ptr error;

  signals:
    void finished();
};

} // namespace mivo::shell
