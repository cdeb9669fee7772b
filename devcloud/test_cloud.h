#pragma once

#include "devcloud/settings.h"

#include <chrono>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The fixture for tests that need the cloud back end: devcloud runs in the test's process on
// a free loopback port, with the test-control interface on and a signed-up test account; it
// stops when the fixture goes away.
//
//   devcloud::TestCloud cloud;                        // in memory, account signed up
//   cloud.documentsUrl()  -> ".../v1/projects/<p>/databases/(default)/documents"
//   cloud.account().idToken, .refreshToken, .uid, .email
//   cloud.failNext("GET", "documents/events/e1", 500);
//   cloud.journal()       -> the requests received, oldest first
namespace devcloud {

using Json = nlohmann::ordered_json;

struct TestAccount {
    std::string uid;
    std::string email;
    std::string password;
    std::string idToken;
    std::string refreshToken;
};

class DevCloud;

class TestCloud {
  public:
    struct Options {
        // Empty keeps devcloud in memory.
        std::filesystem::path dataDir;
        bool simulateAi = false;
        // The account signed up at start; an empty e-mail signs up none.
        std::string email = "operator@example.test";
        std::string password = "booth-secret-1";
        // How long an open realtime stream stays quiet before its keep-alive.
        int keepAliveMs = 30000;
    };

    TestCloud();
    explicit TestCloud(Options options);
    ~TestCloud();
    TestCloud(const TestCloud&) = delete;
    TestCloud& operator=(const TestCloud&) = delete;

    // Addresses, for the booth's build settings.
    const std::string& baseUrl() const;      // identity, token and storage root
    std::string documentsUrl() const;        // the document database's REST root
    std::string uploadFunctionUrl() const;   // ends in "/uploadBoothPhoto"
    std::string referralFunctionUrl() const; // ends in "/attachReferralCode"
    std::string functionsUrl() const;        // the functions' base address
    std::string guestPaymentUrl() const;     // ends in "/guestPayment"
    std::string catalogueUrl() const;        // ends in "/publicPromptCatalog"
    std::string realtimeUrl() const;         // the realtime database's root
    std::string publicSiteUrl() const;       // the maker's web site
    std::string errorReportDsn() const;      // the error-report collector's DSN
    const Settings& settings() const;        // apiKey, projectId, bucket

    const TestAccount& account() const;
    TestAccount signUp(const std::string& email, const std::string& password);
    TestAccount signIn(const std::string& email, const std::string& password);

    // Properly signed tokens of an account (the test account by default).
    std::string expiredToken(const std::string& uid = {});
    std::string tokenExpiringIn(std::chrono::seconds lifetime, const std::string& uid = {});

    // The journal: one object per request with "method", "target", "headers", "body",
    // "parts" (multipart uploads), "bodyBase64" (a body that is no UTF-8 text) and "status".
    std::vector<Json> journal();
    void clearJournal();

    // Injections for the next matching call (method and target substring; empty matches all).
    void inject(const Json& injection);
    void failNext(const std::string& method, const std::string& targetContains, int status,
                  const std::string& body = "", int times = 1);
    void answerNext(const std::string& method, const std::string& targetContains, int status,
                    const Json& body);
    void delayNext(const std::string& method, const std::string& targetContains,
                   std::chrono::milliseconds delay);
    // The next matching call waits unanswered until releaseHeld().
    void holdNext(const std::string& method, const std::string& targetContains);
    void releaseHeld();

    // Documents and objects, owner rules aside. Fields are typed values.
    void seedDocument(const std::string& path, const Json& fields);
    // The document owned by another account; gives that account's id.
    std::string seedForeignDocument(const std::string& path, const Json& fields = Json::object());
    std::optional<Json> storedFields(const std::string& path);
    void setObjectTokens(const std::string& name, const std::vector<std::string>& tokens);
    std::optional<Json> objectMetadata(const std::string& name);

    // Recorded mails ({kind, email, payload, at}) and attached referral codes ({uid, code}).
    std::vector<Json> outbox();
    std::vector<Json> referrals();

    // Realtime database, rules aside: a node's value; a write as another device makes it
    // ("put" or "patch"); the open streams, and a signal ("cancel", "auth_revoked", "close",
    // "keep-alive") to those whose path contains the text; gives how many it reached.
    Json realtimeValue(const std::string& path);
    void writeRealtime(const std::string& path, const Json& value,
                       const std::string& method = "put");
    int openStreams();
    int signalStreams(const std::string& signal, const std::string& pathContains = "");

    // The web site's update: {version?, notes?, mandatory?, sha256?: "match"|"wrong"|"none",
    // installerBytes?, chunkBytes?, chunkDelayMs?, headNeverComes?}; gives the manifest served.
    Json configureUpdate(const Json& update);
    // The text the catalogue function serves from now on (any text, valid or not).
    // An empty content type keeps devcloud's (JSON in UTF-8).
    void setCatalogue(const std::string& text, const std::string& contentType = {});

    // Guest payment: a checkout's record, and moving it on ("processing", "paid", "expired").
    Json checkout(const std::string& sessionId);
    void moveCheckout(const std::string& sessionId, const std::string& state);
    std::vector<Json> outageReports();

    // The error reports received, oldest first: {receivedAt, header, items: [{header, payload}]}.
    std::vector<Json> errorReports();

    // A client of devcloud's address.
    std::unique_ptr<httplib::Client> client() const;

  private:
    Json control(const std::string& method, const std::string& route, const Json& body = nullptr);

    Settings settings_;
    std::unique_ptr<DevCloud> cloud_;
    TestAccount account_;
};

} // namespace devcloud
