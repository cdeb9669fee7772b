/*
 * Starts a devcloud on a free port inside the test's process and drives it over HTTP. The
 * constructor must fill settings_ before it creates the server, and start the server before it
 * signs up an account. Account calls use the identity routes; the test controls go to routes under
 * /__devcloud/, mostly through control(), which sends a request, demands status 200 and parses the
 * JSON answer. A refused or unanswered call becomes a std::runtime_error, except where a 404 means
 * that the thing asked for is absent.
 */
#include "devcloud/test_cloud.h"

#include "devcloud/dev_cloud.h"
#include "devcloud/text_util.h"

#include <stdexcept>

namespace devcloud {
namespace {

// A result without a response means that the request itself failed, so this is tested before
// status and body are read. The answer supplies the uid and the tokens; e-mail and password are
// the caller's own, kept so that a test can sign in again.
TestAccount accountFrom(const httplib::Result& result, const std::string& email,
                        const std::string& password) {
    if (!result || result->status != 200) {
        throw std::runtime_error("devcloud refused the test account: " +
                                 (result ? result->body : std::string("no answer")));
    }
    const Json answer = Json::parse(result->body);
    return TestAccount{answer["localId"], email, password, answer["idToken"],
                       answer["refreshToken"]};
}

} // namespace

TestCloud::TestCloud() : TestCloud(Options{}) {}

TestCloud::TestCloud(Options options) {
    settings_.dataDir = options.dataDir;
    settings_.simulateAi = options.simulateAi;
    settings_.keepAliveMs = options.keepAliveMs;
    settings_.testControl = true;
    // Port 0 asks the system for a free port, so several clouds can run side by side. The port in
    // use must then be read from cloud_, not from settings_.
    settings_.port = 0;
    cloud_ = std::make_unique<DevCloud>(settings_);
    cloud_->start();
    // Signing up goes over HTTP, so the server must already be running. With an empty e-mail
    // account_ keeps its empty strings, and the token helpers then need an explicit uid.
    if (!options.email.empty()) {
        account_ = signUp(options.email, options.password);
    }
}

// Defined here, where DevCloud is a complete type, because std::unique_ptr needs that to destroy
// it.
TestCloud::~TestCloud() {
    cloud_->stop();
}

const std::string& TestCloud::baseUrl() const {
    return cloud_->baseUrl();
}

std::string TestCloud::documentsUrl() const {
    return baseUrl() + "/v1/projects/" + settings_.projectId + "/databases/(default)/documents";
}

std::string TestCloud::uploadFunctionUrl() const {
    return baseUrl() + "/functions/uploadBoothPhoto";
}

std::string TestCloud::referralFunctionUrl() const {
    return baseUrl() + "/functions/attachReferralCode";
}

std::string TestCloud::functionsUrl() const {
    return baseUrl() + "/functions";
}

std::string TestCloud::guestPaymentUrl() const {
    return functionsUrl() + "/guestPayment";
}

std::string TestCloud::catalogueUrl() const {
    return functionsUrl() + "/publicPromptCatalog";
}

std::string TestCloud::realtimeUrl() const {
    return baseUrl() + "/rtdb";
}

std::string TestCloud::publicSiteUrl() const {
    return baseUrl();
}

// The key stands before the @ as the user part. The port comes from the running server, since
// settings_ was given 0.
std::string TestCloud::errorReportDsn() const {
    return "http://" + settings_.errorReportKey + "@127.0.0.1:" + std::to_string(cloud_->port()) +
           "/1";
}

const Settings& TestCloud::settings() const {
    return settings_;
}

const TestAccount& TestCloud::account() const {
    return account_;
}

// Returns the new account and leaves account_ alone, so account() still gives the one from the
// constructor. A sign-up that devcloud refuses throws.
TestAccount TestCloud::signUp(const std::string& email, const std::string& password) {
    const Json body = {{"email", email}, {"password", password}, {"returnSecureToken", true}};
    return accountFrom(client()->Post("/v1/accounts:signUp?key=" + settings_.apiKey, body.dump(),
                                      "application/json"),
                       email, password);
}

// The tokens come back in the result; account_ keeps those it got at sign-up.
TestAccount TestCloud::signIn(const std::string& email, const std::string& password) {
    const Json body = {{"email", email}, {"password", password}, {"returnSecureToken", true}};
    return accountFrom(client()->Post("/v1/accounts:signInWithPassword?key=" + settings_.apiKey,
                                      body.dump(), "application/json"),
                       email, password);
}

// An empty uid stands for the fixture's own account. The control route signs the token so that it
// ran out 60 seconds ago.
std::string TestCloud::expiredToken(const std::string& uid) {
    return control("POST", "expiredToken",
                   Json{{"uid", uid.empty() ? account_.uid : uid}})["idToken"];
}

// The lifetime is sent as a count of seconds. Zero or less gives a token that has already run out:
// -10 means ten seconds ago.
std::string TestCloud::tokenExpiringIn(std::chrono::seconds lifetime, const std::string& uid) {
    return control("POST", "token",
                   Json{{"uid", uid.empty() ? account_.uid : uid},
                        {"expiresIn", lifetime.count()}})["idToken"];
}

std::vector<Json> TestCloud::journal() {
    return control("GET", "journal")["entries"].get<std::vector<Json>>();
}

void TestCloud::clearJournal() {
    control("DELETE", "journal");
}

void TestCloud::inject(const Json& injection) {
    control("POST", "inject", injection);
}

// The body is passed on as given, so it may be text that is not JSON; answerNext() takes a JSON
// value and serialises it.
void TestCloud::failNext(const std::string& method, const std::string& targetContains, int status,
                         const std::string& body, int times) {
    inject(Json{{"method", method},
                {"targetContains", targetContains},
                {"status", status},
                {"body", body},
                {"times", times}});
}

// Sends no "times", which leaves the number of matching calls to Injection::fromJson().
void TestCloud::answerNext(const std::string& method, const std::string& targetContains, int status,
                           const Json& body) {
    inject(Json{{"method", method},
                {"targetContains", targetContains},
                {"status", status},
                {"body", body.dump()}});
}

void TestCloud::delayNext(const std::string& method, const std::string& targetContains,
                          std::chrono::milliseconds delay) {
    inject(
        Json{{"method", method}, {"targetContains", targetContains}, {"delayMs", delay.count()}});
}

// A synchronous request that is held blocks its thread, so releaseHeld() has to come from another
// one. A client made by client() gives up after its read timeout of 30 seconds.
void TestCloud::holdNext(const std::string& method, const std::string& targetContains) {
    inject(Json{{"method", method}, {"targetContains", targetContains}, {"hold", true}});
}

void TestCloud::releaseHeld() {
    control("POST", "release");
}

void TestCloud::seedDocument(const std::string& path, const Json& fields) {
    control("POST", "document", Json{{"path", path}, {"fields", fields}});
}

// The control route writes the ownerUid field itself, replacing one given in fields, and its
// answer tells which uid it used.
std::string TestCloud::seedForeignDocument(const std::string& path, const Json& fields) {
    return control("POST", "foreignOwner", Json{{"path", path}, {"fields", fields}})["ownerUid"];
}

// Does not go through control(), which would throw on the 404 that here means no such document.
// The path is encoded because it travels as a query parameter: "a/b" is sent as "a%2Fb".
std::optional<Json> TestCloud::storedFields(const std::string& path) {
    const auto result = client()->Get("/__devcloud/document?path=" + percentEncode(path));
    if (result && result->status == 404) {
        return std::nullopt;
    }
    if (!result || result->status != 200) {
        throw std::runtime_error("devcloud test control failed: document");
    }
    return Json::parse(result->body)["fields"];
}

// Replaces the object's tokens; an empty list leaves it with none. An unknown name is answered
// with 404, so control() throws.
void TestCloud::setObjectTokens(const std::string& name, const std::vector<std::string>& tokens) {
    control("POST", "objectTokens", Json{{"name", name}, {"tokens", tokens}});
}

// As in storedFields(), 404 is an answer and other failures throw. The result also holds the
// ownerUid that the control route adds to the metadata.
std::optional<Json> TestCloud::objectMetadata(const std::string& name) {
    const auto result = client()->Get("/__devcloud/object?name=" + percentEncode(name));
    if (result && result->status == 404) {
        return std::nullopt;
    }
    if (!result || result->status != 200) {
        throw std::runtime_error("devcloud test control failed: object");
    }
    return Json::parse(result->body);
}

std::vector<Json> TestCloud::outbox() {
    return control("GET", "outbox")["mails"].get<std::vector<Json>>();
}

std::vector<Json> TestCloud::referrals() {
    return control("GET", "referrals")["referrals"].get<std::vector<Json>>();
}

// A 404 does not count as absence here: like other statuses than 200, it throws.
Json TestCloud::realtimeValue(const std::string& path) {
    const auto result = client()->Get("/__devcloud/realtime?path=" + percentEncode(path));
    if (!result || result->status != 200) {
        throw std::runtime_error("devcloud test control failed: realtime");
    }
    return Json::parse(result->body)["value"];
}

void TestCloud::writeRealtime(const std::string& path, const Json& value,
                              const std::string& method) {
    control("POST", "realtime", Json{{"path", path}, {"value", value}, {"method", method}});
}

int TestCloud::openStreams() {
    return control("GET", "realtime/streams")["open"];
}

int TestCloud::signalStreams(const std::string& signal, const std::string& pathContains) {
    return control("POST", "realtime/streams",
                   Json{{"signal", signal}, {"pathContains", pathContains}})["reached"];
}

Json TestCloud::configureUpdate(const Json& update) {
    return control("POST", "update", update);
}

void TestCloud::setCatalogue(const std::string& text, const std::string& contentType) {
    Json body = {{"text", text}};
    // Left out when empty rather than sent as "", so that the default content type applies.
    if (!contentType.empty()) {
        body["contentType"] = contentType;
    }
    control("POST", "catalogue", body);
}

Json TestCloud::checkout(const std::string& sessionId) {
    const auto result = client()->Get("/__devcloud/checkout?sessionId=" + percentEncode(sessionId));
    if (!result || result->status != 200) {
        throw std::runtime_error("devcloud test control failed: checkout");
    }
    return Json::parse(result->body);
}

void TestCloud::moveCheckout(const std::string& sessionId, const std::string& state) {
    control("POST", "checkout", Json{{"sessionId", sessionId}, {"state", state}});
}

std::vector<Json> TestCloud::outageReports() {
    return control("GET", "outages")["outages"].get<std::vector<Json>>();
}

std::vector<Json> TestCloud::errorReports() {
    return control("GET", "errorReports")["reports"].get<std::vector<Json>>();
}

// Each call makes a separate client with its own connection, so a request blocked by holdNext()
// does not hold up the control call that releases it.
std::unique_ptr<httplib::Client> TestCloud::client() const {
    auto client = std::make_unique<httplib::Client>(baseUrl());
    client->set_connection_timeout(10);
    client->set_read_timeout(30);
    return client;
}

// Methods other than GET and DELETE are sent as POST, and body counts for POST alone. A route must
// answer 200 with JSON, even if it is just {}, because the text is parsed whether or not the
// caller uses it.
Json TestCloud::control(const std::string& method, const std::string& route, const Json& body) {
    const auto c = client();
    const std::string path = "/__devcloud/" + route;
    // A null body, the default, becomes empty text; dump() would send the word null.
    const std::string text = body.is_null() ? std::string() : body.dump();
    httplib::Result result = method == "GET"      ? c->Get(path)
                             : method == "DELETE" ? c->Delete(path)
                                                  : c->Post(path, text, "application/json");
    if (!result || result->status != 200) {
        throw std::runtime_error("devcloud test control failed: " + route + " " +
                                 (result ? result->body : std::string("no answer")));
    }
    return Json::parse(result->body);
}

} // namespace devcloud
