#pragma once

#include "devcloud/backend.h"

#include <optional>
#include <string>
#include <vector>

// Object storage: upload with download tokens, download by bearer token or by
// "?alt=media&token=", metadata, delete. Object names reach it percent-encoded as one path
// segment; they are read from the raw request target, because the decoded path has lost the
// difference between "/" and "%2F".
namespace devcloud {

struct ObjectRecord {
    std::string bucket;
    std::string name;
    std::string ownerUid;
    std::string contentType;
    long long size = 0;
    std::string md5;
    std::vector<std::string> tokens;
    long long generation = 0;
    std::string created;
    std::string updated;
};

class StorageService {
  public:
    explicit StorageService(Backend& backend) : backend_(backend) {}

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);

    // Stores bytes under a name for an owner with one new download token; gives the record.
    ObjectRecord put(const std::string& name, const std::string& bytes,
                     const std::string& contentType, const std::string& ownerUid);
    std::optional<ObjectRecord> find(const std::string& name);
    std::optional<std::string> bytes(const ObjectRecord& record);
    // Replaces the download tokens of an object; false when there is no such object.
    bool setTokens(const std::string& name, const std::vector<std::string>& tokens);

    // The public address of an object for one of its tokens.
    std::string downloadUrl(const std::string& name, const std::string& token) const;
    Json metadata(const ObjectRecord& record) const;

    // Names under these folders carry the owner's account id as their second segment.
    static bool ownerMayWrite(const std::string& name, const std::string& uid);

  private:
    void upload(const httplib::Request& request, httplib::Response& response);
    void download(const std::string& name, const httplib::Request& request,
                  httplib::Response& response);
    void remove(const std::string& name, const httplib::Request& request,
                httplib::Response& response);

    Backend& backend_;
};

} // namespace devcloud
