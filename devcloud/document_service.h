#pragma once

#include "devcloud/backend.h"
#include "devcloud/typed_value.h"

#include <optional>
#include <string>
#include <vector>

// The document database: get, patch (with update masks), delete, structured queries and
// commits with field transforms, under the owner rules of owner_rules.h.
namespace devcloud {

class DocumentService {
  public:
    explicit DocumentService(Backend& backend) : backend_(backend) {}

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);

    struct Stored {
        Json fields = Json::object();
        std::string createTime;
        std::string updateTime;
    };

    // Writes a document as it is, without owner rules (the test-control interface seeds
    // documents with it). Fields must already be valid typed values.
    void put(const std::string& path, Json fields);
    std::optional<Stored> get(const std::string& path);

  private:
    struct Address {
        std::vector<std::string> segments; // the document or collection path below the root
        std::string method;                // "runQuery", "commit" or empty
    };
    std::optional<Address> parse(std::string_view path, std::string& error) const;

    void getDocument(const Address& address, const TokenClaims& caller,
                     httplib::Response& response);
    void patchDocument(const Address& address, const TokenClaims& caller,
                       const httplib::Request& request, httplib::Response& response);
    void deleteDocument(const Address& address, const TokenClaims& caller,
                        httplib::Response& response);
    void runQuery(const Address& address, const TokenClaims& caller,
                  const httplib::Request& request, httplib::Response& response);
    void commit(const TokenClaims& caller, const httplib::Request& request,
                httplib::Response& response);

    // With the database lock held.
    std::optional<Stored> load(const std::string& path);
    void save(const std::vector<std::string>& segments, const Stored& stored);
    void erase(const std::string& path);

    // Refuses (400) fields the database would not store: invalid values, maps and arrays nested
    // too deeply, or a document over its size limit. Brings valid fields to their stored form.
    void checkWritable(const std::vector<std::string>& segments, Json& fields) const;
    Json render(const std::string& path, const Stored& stored) const;

    Backend& backend_;
};

} // namespace devcloud
