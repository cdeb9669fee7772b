/*
 * Builds the text of a failed request from its kind, status and body.
 */
#include "app/cloud/cloud_request_exception.h"

#include "app/support/secret_redaction.h"

namespace mivo::cloud {

// The base is initialised before body_, so the text is made before body is moved from.
CloudRequestException::CloudRequestException(const char* kind, int status, QString body)
    : std::runtime_error((QString::fromLatin1(kind) + u'(' + QString::number(status) +
                          QStringLiteral("): ") + support::redactSecrets(body))
                             .toStdString()),
      status_(status), body_(std::move(body)) {}

} // namespace mivo::cloud
