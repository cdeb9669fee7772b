/*
 * Settles the booth's id and name from the settings, reads the record under that id once, and lets
 * the answer choose the write: a masked patch for a record that is there, an unmasked one carrying
 * the account for a record that is missing. A refused claim leads to one more try under a fresh
 * id. The id returned is the one the last write succeeded with, and it is already in the settings
 * by then.
 */
#include "app/cloud/booth_record.h"

#include "app/cloud/booth_account.h"
#include "app/cloud/booth_document.h"
#include "app/cloud/cloud_request_exception.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/storage/record_id.h"
#include "app/storage/settings_store.h"
#include "platform/timestamp.h"

#include <QSysInfo>

namespace mivo::cloud {

namespace {

QString newBoothId(storage::SettingsStore& settings) {
    // Stored before any request uses it, so when the write that follows fails, the next refresh
    // finds the same id and does not make another.
    const QString id = storage::newRecordId(u"booth");
    settings.setAppSetting(QString::fromLatin1(kBoothIdSetting), id);
    return id;
}

// The claim, or none when the id belongs to another account.
QCoro::Task<bool> claim(FirestoreRestClient& documents, QString boothId, PlainMap fields) {
    bool refused = false;
    try {
        auto writing = documents.patchDocument(boothDocumentPath(boothId), std::move(fields));
        co_await writing;
    } catch (const FirestoreRequestException& error) {
        // Status 403 alone becomes an answer; a failure with another status leaves the coroutine
        // as an exception, so the caller does not swap the booth's id for it.
        if (error.status() != 403) {
            throw;
        }
        refused = true;
    }
    co_return !refused;
}

} // namespace

QCoro::Task<QString> refreshBoothRecord(FirestoreRestClient& documents,
                                        storage::SettingsStore& settings, QString accountId,
                                        QString appVersion) {
    QString boothId = settings.getAppSetting(QString::fromLatin1(kBoothIdSetting));
    if (boothId.isEmpty()) {
        boothId = newBoothId(settings);
    }
    QString name = settings.getAppSetting(QString::fromLatin1(kBoothNameSetting));
    if (name.isEmpty()) {
        name = QSysInfo::machineHostName();
        settings.setAppSetting(QString::fromLatin1(kBoothNameSetting), name);
    }
    const QString now = QString::fromStdString(platform::isoTimestampUtcNow());

    auto reading = documents.getDocument(boothDocumentPath(boothId));
    const std::optional<PlainMap> existing = co_await reading;
    if (existing) {
        auto refreshing =
            documents.patchDocument(boothDocumentPath(boothId),
                                    boothRefreshFields(name, appVersion, now), boothRefreshMask());
        co_await refreshing;
        co_return boothId;
    }
    // Kept whole for a second use: claim() takes its fields by value, so the map is still complete
    // when the fresh id is claimed below.
    const PlainMap claimFields = boothClaimFields(accountId, name, appVersion, now);
    auto claiming = claim(documents, boothId, claimFields);
    if (co_await claiming) {
        co_return boothId;
    }
    boothId = newBoothId(settings);
    // Goes to the client directly and not through claim(), so a 403 for the fresh id too is thrown
    // to the caller and the ids are not tried in a loop.
    auto reclaiming = documents.patchDocument(boothDocumentPath(boothId), claimFields);
    co_await reclaiming;
    co_return boothId;
}

} // namespace mivo::cloud
