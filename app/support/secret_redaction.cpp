#include "app/support/secret_redaction.h"

#include <QRegularExpression>

namespace mivo::support {

QString redactSecrets(const QString& text) {
    // A query parameter starts after "?" or "&" (or ";" in some servers' logs); its value runs to
    // the next separator, quote, space or the end.
    static const QRegularExpression queryParameter(
        QStringLiteral(
            R"(([?&;](?:key|auth|access_token|id_token|refresh_token|token)=)[^&#;\s"'<>]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral(R"((\bBearer\s+)[A-Za-z0-9\-._~+/=]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // scheme://user[:password]@host: the part before "@" names a credential.
    static const QRegularExpression userInfo(
        QStringLiteral(R"((\b[A-Za-z][A-Za-z0-9+.\-]*://)[^/\s@?#"'<>]+@)"));

    QString result = text;
    const QString redacted = QString::fromUtf16(kRedacted);
    result.replace(queryParameter, QStringLiteral("\\1") + redacted);
    result.replace(bearer, QStringLiteral("\\1") + redacted);
    result.replace(userInfo, QStringLiteral("\\1") + redacted + QStringLiteral("@"));
    return result;
}

} // namespace mivo::support
