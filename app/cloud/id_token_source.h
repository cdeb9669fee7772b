#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace mivo::cloud {

// Gives an ID token of the signed-in operator, or none when there is none. The sign-in client
// supplies two of these: the current token (refreshed first when it is due) and a forced
// refresh. Neither fails.
using IdTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

} // namespace mivo::cloud
