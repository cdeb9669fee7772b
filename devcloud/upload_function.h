#pragma once

#include "devcloud/backend.h"
#include "devcloud/document_service.h"
#include "devcloud/storage_service.h"

// The photo upload function: single files as multipart forms, session packages through object
// storage with "begin" and "finalize", the download status, the e-mail request and the request
// to redo the AI edit. Each download is recorded as the document photoDownloads/<code>.
namespace devcloud {

class UploadFunction {
  public:
    UploadFunction(Backend& backend, DocumentService& documents, StorageService& storage)
        : backend_(backend), documents_(documents), storage_(storage) {}

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);

    // The public download page of a code.
    std::string pageUrl(const std::string& code) const;

    static constexpr std::string_view kPath = "/functions/uploadBoothPhoto";

  private:
    void multipart(const TokenClaims& caller, const httplib::Request& request,
                   httplib::Response& response);
    void begin(const TokenClaims& caller, const Json& body, httplib::Response& response);
    void finalize(const TokenClaims& caller, const Json& body, httplib::Response& response);
    void status(const TokenClaims& caller, const std::string& code, httplib::Response& response);
    void sendPhotoEmail(const TokenClaims& caller, const Json& body, httplib::Response& response);
    void regenerateAi(const TokenClaims& caller, const Json& body, httplib::Response& response);
    void page(const std::string& code, httplib::Response& response);

    // The download record of a code as plain JSON; absent when there is none. Refuses (403) a
    // record that belongs to another account.
    std::optional<Json> ownRecord(const TokenClaims& caller, const std::string& code);
    void writeRecord(const std::string& code, Json record);
    void simulateAi(Json& record) const;

    Backend& backend_;
    DocumentService& documents_;
    StorageService& storage_;
};

} // namespace devcloud
