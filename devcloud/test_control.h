#pragma once

#include "devcloud/backend.h"
#include "devcloud/control_routes.h"
#include "devcloud/document_service.h"
#include "devcloud/request_journal.h"
#include "devcloud/storage_service.h"

// The test-control interface under "/__devcloud/", present only when devcloud runs with
// --test-control. Its own calls are not journalled.
//
//   GET    /__devcloud/journal           {"entries": [{method, target, headers, body, parts?,
//   status}]} DELETE /__devcloud/journal           clears the journal POST   /__devcloud/inject
//   {method?, targetContains?, status?, body?, contentType?,
//                                         delayMs?, times?}: for the next matching calls
//   DELETE /__devcloud/inject            drops every pending injection
//   POST   /__devcloud/token             {uid, expiresIn (seconds, may be negative)} -> {idToken}
//   POST   /__devcloud/expiredToken      {uid} -> {idToken} that expired a minute ago
//   POST   /__devcloud/document          {path, fields (typed)}: written without owner rules
//   POST   /__devcloud/foreignOwner      {path, fields?} -> {ownerUid}: the document, owned by
//                                         another account
//   GET    /__devcloud/document?path=P   the stored document, owner rules aside
//   POST   /__devcloud/objectTokens      {name, tokens: [..]}: replaces an object's tokens
//   GET    /__devcloud/object?name=N     the object's metadata with its ownerUid
//   GET    /__devcloud/outbox            {"mails": [{kind, email, payload, at}]}
//   GET    /__devcloud/referrals         {"referrals": [{uid, code, at}]}
//   POST   /__devcloud/disableAccount    {uid}
namespace devcloud {

class TestControl {
  public:
    TestControl(Backend& backend, DocumentService& documents, StorageService& storage)
        : backend_(backend), documents_(documents), storage_(storage) {}

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);

    // Routes of other services, asked in the order added after the routes above.
    void add(ControlRoutes& routes) { more_.push_back(&routes); }

    RequestJournal& journal() { return journal_; }
    Injections& injections() { return injections_; }

    static constexpr std::string_view kPrefix = "/__devcloud/";
    static constexpr std::string_view kForeignOwner = "foreign-owner-uid";

  private:
    Backend& backend_;
    DocumentService& documents_;
    StorageService& storage_;
    RequestJournal journal_;
    Injections injections_;
    std::vector<ControlRoutes*> more_;
};

} // namespace devcloud
