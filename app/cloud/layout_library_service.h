#pragma once

#include "app/cloud/asset_upload_folders.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/firebase_storage_rest_client.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/layout_template.h"
#include "app/design/named_print_layout.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace mivo::cloud {

// Copies a file into the current event's folder and gives the copy's path
// (EventStore::copyLayoutAssetToCurrentEvent).
using LayoutAssetCopier = std::function<std::filesystem::path(const std::filesystem::path&)>;

// The query of the account's layout templates (the library's list).
design::Json layoutTemplatesQuery(const QString& uid);

// The operator's library of layout templates: one document "layoutTemplates/<id>" a template,
// holding the layout's JSON, and a copy of every local file it uses under
// "template-assets/<account>/<template>/<asset>". A template is written once and never
// overwritten (the save dialog refuses a name the library has). The service owns both clients;
// one library action runs at a time. Failures of the clients reach the caller.
class LayoutLibraryService {
  public:
    struct Config {
        std::unique_ptr<FirestoreRestClient> documents;
        std::unique_ptr<FirebaseStorageRestClient> storage;
        QString uid;
        // Only files in these folders are ever uploaded.
        AssetUploadFolders uploadFolders;
        // Where copyIntoEvent makes its private folder; empty for the system's temporary folder.
        std::filesystem::path temporaryParent;
    };

    // Where the library's two clients go (build settings).
    struct Endpoints {
        QString documentsUrl; // the document database's REST root
        QString storageRoot;
        QString bucket;
    };

    explicit LayoutLibraryService(Config config);

    // A service for the signed-in operator, or none without a sign-in or when the current token
    // names no account: the library lives under the account's id. The document client gets the
    // current-token and forced-refresh functions, the storage client the current-token one.
    static QCoro::Task<std::unique_ptr<LayoutLibraryService>>
    forSignedInOperator(std::shared_ptr<const CloudUploadAuth> auth, Endpoints endpoints,
                        AssetUploadFolders uploadFolders);

    // The account's templates, newest first (by updatedAt as text; undated ones last).
    // Templates whose layout JSON is unreadable are left out.
    QCoro::Task<std::vector<LayoutTemplate>> list();
    // Stores the layout as a new template under a new id. Every file it refers to that exists
    // and lies in the upload folders is uploaded once and the references point at the copy;
    // other references stay as they are. When any step fails, the objects uploaded so far are
    // deleted before the failure is raised.
    QCoro::Task<> save(design::NamedPrintLayout layout, QString name, QString sourceEventId);
    // A new layout (new id, the template's name) whose files were downloaded and handed to the
    // copier. The downloads pass through a private temporary folder, removed afterwards.
    QCoro::Task<design::NamedPrintLayout> copyIntoEvent(LayoutTemplate layoutTemplate,
                                                        LayoutAssetCopier copier);
    // Removes the document (a failure stops here), then each file, ignoring their failures.
    QCoro::Task<> deleteTemplate(LayoutTemplate layoutTemplate);

    void close();

  private:
    Config config_;
};

} // namespace mivo::cloud
