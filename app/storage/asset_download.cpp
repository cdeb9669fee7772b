/*
 * Streams an HTTP answer to disk from a coroutine. While it waits, a handler drains the reply on
 * each readyRead, using locals of the coroutine by reference. Afterwards the failures are told
 * apart in a fixed order, timeout, then status, then transport error, and only a good answer is
 * written out to its end and committed.
 */
#include "app/storage/asset_download.h"

#include "app/storage/booth_repository_exception.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <memory>
#include <stdexcept>

namespace mivo::storage {
namespace {

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

QString addressForMessages(const QUrl& url) {
    // Download addresses carry access tokens in their query.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

// The address and path are taken by value because the coroutine still uses them after it has been
// suspended, when a caller's own objects may be gone.
QCoro::Task<> downloadToFile(QUrl url, std::filesystem::path file,
                             std::chrono::milliseconds timeout) {
    QSaveFile out(QString::fromStdU16String(file.u16string()));
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Cannot write " + file.string() + ": " +
                                 out.errorString().toStdString());
    }
    // Declared after the file, so the connection ends before the file is given up.
    const auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkReply* reply = network->get(QNetworkRequest(url));
    bool writeFailed = false;
    const auto write = [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The data is read off the reply whatever the status, but only a success body is kept; the
        // page sent with a 404 is dropped. After one short write nothing more is written.
        const QByteArray chunk = reply->readAll();
        if (status.isValid() && isSuccess(status.toInt()) && !writeFailed) {
            writeFailed = out.write(chunk) != chunk.size();
        }
    };
    QObject::connect(reply, &QIODevice::readyRead, reply, write);

    auto awaitable = qCoro(reply);
    const bool finished = co_await awaitable.waitForFinished(timeout);
    if (!finished) {
        reply->abort();
        out.cancelWriting();
        throw std::runtime_error(QStringLiteral("GET %1: no complete answer within %2 ms")
                                     .arg(addressForMessages(url))
                                     .arg(timeout.count())
                                     .toStdString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked before the reply's own error, since Qt also reports a status such as 404 as an error
    // and the number would be lost in the general message.
    if (status.isValid() && !isSuccess(status.toInt())) {
        out.cancelWriting();
        throw BoothRepositoryException(BoothRepositoryErrorCode::eventAssetDownloadFailed,
                                       QString::number(status.toInt()));
    }
    // No answer at all, or a good answer cut off before its end.
    if (!status.isValid() || reply->error() != QNetworkReply::NoError) {
        out.cancelWriting();
        QString reason = reply->errorString();
        // Qt's error text can quote the full address, so both its readable and its percent-encoded
        // spelling are replaced by the one without the query.
        reason.replace(url.toString(), addressForMessages(url));
        reason.replace(QString::fromUtf8(url.toEncoded()), addressForMessages(url));
        throw std::runtime_error(
            (QStringLiteral("GET %1: ").arg(addressForMessages(url)) + reason).toStdString());
    }
    // Picks up data that no readyRead has delivered; it has to run before the commit or the end of
    // the file could be missing.
    write();
    // A failed write skips the commit, and the save file then discards its temporary data when it
    // is destroyed.
    if (writeFailed || !out.commit()) {
        throw std::runtime_error("Cannot write " + file.string() + ": " +
                                 out.errorString().toStdString());
    }
}

} // namespace mivo::storage
