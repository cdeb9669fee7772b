/*
 * Checks what outlives a restart of the devcloud program and how it fails to start. Most tests run
 * it as a child process, fill it over HTTP, end it, and then either start it again or open its
 * SQLite file directly. Each test works in its own temporary folder, so no state passes from one
 * to another. The last one instead sets two clouds against each other over a single port.
 */
#include "devcloud/dev_cloud.h"
#include "devcloud/devcloud_process.h"
#include "devcloud/settings.h"
#include "devcloud/test_http.h"
#include "platform/child_process.h"
#include "platform/known_folders.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace devcloud {
namespace {

using namespace testhttp;

// Runs the devcloud program itself, twice over one data folder.
class RestartTest : public ::testing::Test {
  protected:
    void SetUp() override { root = platform::makePrivateTempFolder("devcloud-restart"); }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
    // The URLs are built from these default settings, which fits because the program is started
    // without arguments that would change the project, key or bucket.
    const Settings defaults;
};

Json post(httplib::Client& client, const std::string& path, const Json& body,
          const httplib::Headers& headers = {}) {
    const auto result = client.Post(path, headers, body.dump(), "application/json");
    EXPECT_TRUE(result);
    // Anything but 200 fails the test here, so callers that expect a refusal must use the client
    // directly.
    EXPECT_EQ(result->status, 200) << path << " " << result->body;
    return json(result);
}

TEST_F(RestartTest, DataFolderKeepsAccountsDocumentsObjectsAndSigningKey) {
    const auto data = root / "data";
    const std::string documentsRoot =
        "/v1/projects/" + defaults.projectId + "/databases/(default)/documents";
    const std::string objectName = "event-assets/x/y/z.jpg";
    std::string uid, idToken, refreshToken, downloadToken;
    {
        // The block ends the first process and its client before the second one opens the same
        // folder.
        DevCloudProcess first({"--data", data.string()});
        httplib::Client client(first.baseUrl());
        const Json session = post(client, "/v1/accounts:signUp?key=" + defaults.apiKey,
                                  {{"email", "keep@example.test"}, {"password", "keep-secret"}});
        uid = session["localId"];
        idToken = session["idToken"];
        refreshToken = session["refreshToken"];
        const auto patched =
            client.Patch(documentsRoot + "/events/e1", bearer(idToken),
                         Json{{"fields", {{"ownerUid", str(uid)}, {"n", integer(7)}}}}.dump(),
                         "application/json");
        ASSERT_EQ(patched->status, 200);
        // The object's path holds the uid given at sign-up, so it can only be built once the
        // account exists.
        const std::string name = "event-assets/" + uid + "/e1/z.jpg";
        const auto uploaded = client.Post("/v0/b/" + defaults.bucket +
                                              "/o?uploadType=media&name=" + percentEncode(name),
                                          bearer(idToken), "BYTES", "image/jpeg");
        ASSERT_EQ(uploaded->status, 200);
        downloadToken = json(uploaded)["downloadTokens"];
        // An orderly stop is part of the test: it must report 0 before the folder is used again.
        EXPECT_EQ(first.stop(), 0);
    }
    struct stat key {};
    ASSERT_EQ(::stat((data / "signing-key").c_str(), &key), 0);
    // The mask drops the file type bits; 0600 lets the owner alone read and write the key.
    EXPECT_EQ(key.st_mode & 0777, 0600u);

    // No port is passed, so the new client takes its address from this process instead of reusing
    // the old one.
    DevCloudProcess second({"--data", data.string()});
    httplib::Client client(second.baseUrl());
    const auto document = client.Get(documentsRoot + "/events/e1", bearer(idToken));
    ASSERT_EQ(document->status, 200) << "the old ID token is still valid: " << document->body;
    EXPECT_EQ(json(document)["fields"]["n"], integer(7));
    const std::string name =
        "/v0/b/" + defaults.bucket + "/o/" + percentEncode("event-assets/" + uid + "/e1/z.jpg");
    // No bearer header is sent: the download token from the first run must be enough, which shows
    // that both the bytes and the token were kept.
    EXPECT_EQ(client.Get(name + "?alt=media&token=" + downloadToken)->body, "BYTES");
    // Signing in with the password shows that the stored hash still verifies; post() checks for
    // 200.
    post(client, "/v1/accounts:signInWithPassword?key=" + defaults.apiKey,
         {{"email", "keep@example.test"}, {"password", "keep-secret"}});
    const auto refreshed = client.Post("/v1/token?key=" + defaults.apiKey,
                                       "grant_type=refresh_token&refresh_token=" + refreshToken,
                                       "application/x-www-form-urlencoded");
    EXPECT_EQ(refreshed->status, 200);
    // The program is stopped before the test opens its database file itself.
    second.stop();

    // Passwords are kept only as salted hashes; refresh tokens only as digests.
    SQLite::Database db((data / "devcloud.sqlite").string(), SQLite::OPEN_READONLY);
    SQLite::Statement accounts(db, "SELECT salt, password_hash FROM accounts");
    ASSERT_TRUE(accounts.executeStep());
    EXPECT_EQ(accounts.getColumn(0).getString().size(), 32u);
    // Searching for the password inside the column also catches one stored with something around
    // it.
    EXPECT_EQ(accounts.getColumn(1).getString().find("keep-secret"), std::string::npos);
    SQLite::Statement tokens(db, "SELECT count(*) FROM refresh_tokens WHERE token_hash = ?");
    // The raw token is looked up in the hash column; a token stored as it was issued would be
    // found and counted.
    tokens.bind(1, refreshToken);
    ASSERT_TRUE(tokens.executeStep());
    EXPECT_EQ(tokens.getColumn(0).getInt(), 0);
}

// A client that keeps the address (the booth's upload client) finds devcloud again after a
// restart, even right after it served calls.
TEST_F(RestartTest, StartedAgainOnTheSamePortWithItsState) {
    DevCloudProcess cloud({"--data", (root / "again").string()});
    const std::string address = cloud.baseUrl();
    httplib::Client client(address);
    post(client, "/v1/accounts:signUp?key=" + defaults.apiKey,
         {{"email", "again@example.test"}, {"password", "again-secret"}});
    // The client served a call just before this stop, so the port is given up right after use.
    EXPECT_EQ(cloud.stop(), 0);
    EXPECT_FALSE(cloud.running());
    // A result without a response converts to false, so this shows that nothing answers at the
    // address any more.
    EXPECT_FALSE(httplib::Client(address).Get("/"));

    cloud.startAgain();
    EXPECT_TRUE(cloud.running());
    // The address must be the same one, as a client that keeps it has no way to learn of a new
    // port.
    EXPECT_EQ(cloud.baseUrl(), address);
    httplib::Client again(address);
    // The sign-in works only if the account made before the stop was loaded again.
    post(again, "/v1/accounts:signInWithPassword?key=" + defaults.apiKey,
         {{"email", "again@example.test"}, {"password", "again-secret"}});
    EXPECT_THROW(cloud.startAgain(), std::logic_error) << "it still runs";
}

// Two accounts share one password. Without a salt of their own both would get the same hash and
// the distinct count would be 1 instead of 2.
TEST_F(RestartTest, SameSaltedPasswordGivesDifferentHashes) {
    const auto data = root / "salt";
    {
        DevCloudProcess cloud({"--data", data.string()});
        httplib::Client client(cloud.baseUrl());
        for (const char* email : {"a@example.test", "b@example.test"}) {
            post(client, "/v1/accounts:signUp?key=" + defaults.apiKey,
                 {{"email", email}, {"password", "same-secret"}});
        }
    }
    SQLite::Database db((data / "devcloud.sqlite").string(), SQLite::OPEN_READONLY);
    // One row carries both counts, so a single step is enough.
    SQLite::Statement query(
        db, "SELECT count(DISTINCT password_hash), count(DISTINCT salt) FROM accounts");
    ASSERT_TRUE(query.executeStep());
    EXPECT_EQ(query.getColumn(0).getInt(), 2);
    EXPECT_EQ(query.getColumn(1).getInt(), 2);
}

// Neither process gets a --data argument. The sign-up succeeds in the first, so the refusal by the
// second comes from the account being gone, not from bad input.
TEST_F(RestartTest, WithoutADataFolderNothingSurvives) {
    std::string token;
    {
        DevCloudProcess first({});
        httplib::Client client(first.baseUrl());
        post(client, "/v1/accounts:signUp?key=" + defaults.apiKey,
             {{"email", "gone@example.test"}, {"password", "gone-secret"}});
    }
    DevCloudProcess second({});
    httplib::Client client(second.baseUrl());
    // Posted directly, because the post() helper would fail the test on the 400 that is expected
    // here.
    const auto signIn =
        client.Post("/v1/accounts:signInWithPassword?key=" + defaults.apiKey,
                    Json{{"email", "gone@example.test"}, {"password", "gone-secret"}}.dump(),
                    "application/json");
    EXPECT_EQ(signIn->status, 400);
}

TEST_F(RestartTest, BadArgumentsEndWithAUsage) {
    // The constructor itself must throw, so a failed start is not mistaken for a running cloud.
    EXPECT_THROW(DevCloudProcess({"--no-such-flag"}), std::runtime_error);
}

TEST_F(RestartTest, APortInUseIsToldAndEndsTheProgram) {
    // The port is held by a devcloud that runs in this process.
    TestCloud holder;
    const std::string port = holder.baseUrl().substr(holder.baseUrl().rfind(':') + 1);

    Settings settings;
    settings.port = std::stoi(port);
    DevCloud second(settings);
    // The same clash is tried twice: within this process, where it surfaces as an exception, and
    // below with the real program, where it must become a message and an exit code.
    EXPECT_THROW(second.start(), PortTaken);

    platform::ChildProcessOptions options;
    options.program = MIVO_DEVCLOUD_PROGRAM;
    options.arguments = {"--port", port};
    options.stdinMode = platform::StreamMode::null;
    // Started as a plain child process, as the test needs its stderr text and exit status.
    platform::ChildProcess program(options);
    // Stderr is read to its end before the wait; a child blocked on a full pipe would never exit.
    const auto said =
        program.readToEnd(platform::ChildProcess::Stream::stderrStream, std::chrono::seconds(60));
    const auto status = program.wait(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    // The kind is checked along with the value, so 3 counts only as an exit code.
    EXPECT_EQ(status->kind, platform::ExitStatus::Kind::exited);
    EXPECT_EQ(status->value, 3);
    EXPECT_NE(said.find("127.0.0.1:" + port + " is already in use"), std::string::npos) << said;
    // The first one still answers.
    EXPECT_TRUE(holder.client()->Get("/download/update-manifest.json"));
}

} // namespace
} // namespace devcloud
