/*
 * Runs ReferralService in a temporary home folder, mostly against the fixture's cloud, and checks
 * where the pending file is looked for, what is sent, and what stays on disk and in the log. The
 * place test needs no cloud: a table of environments and existing files drives it. The other tests
 * share a fixture whose report() builds a service and runs reportPendingCodeIfAny to its end. A
 * test then reads the outcome from the cloud's journal and referrals, the folder and the captured
 * log.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/referral_service.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <chrono>
#include <map>

namespace mivo::cloud {
namespace {

using namespace std::chrono;
using namespace testsupport;
using mivo::testing::readFileText;
using mivo::testing::writeFileText;
namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

// The map moves into the returned function, so the lookup outlives the caller's argument. An
// absent name gives nullopt and a name mapped to "" gives an empty text, which lets a row tell an
// unset variable from an empty one.
platform::EnvironmentLookup lookupOf(Environment environment) {
    return [environment = std::move(environment)](const std::string& name) {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt
                                          : std::optional<std::string>(found->second);
    };
}

// The pending file's place by the environment. Each case names folders under one temporary
// root; "" for a variable means set but empty.
TEST(PendingReferralPlace, FollowsTheRulesWithTheLinuxDefaults) {
    struct Case {
        const char* name;
        // Values are written relative to the root and made absolute before the lookup sees them.
        Environment environment;
        std::vector<std::string> filesIn; // folders (under the root) holding Mivobox/<file>
        std::string expectedFolder;
    };
    const Case cases[] = {
        {"PROGRAMDATA's file wins over APPDATA's",
         {{"PROGRAMDATA", "pd"}, {"APPDATA", "ad"}},
         {"pd", "ad"},
         "pd"},
        {"APPDATA's file when PROGRAMDATA has none",
         {{"PROGRAMDATA", "pd"}, {"APPDATA", "ad"}},
         {"ad"},
         "ad"},
        {"neither file: PROGRAMDATA's missing one",
         {{"PROGRAMDATA", "pd"}, {"APPDATA", "ad"}},
         {},
         "pd"},
        {"PROGRAMDATA empty, APPDATA's file exists",
         {{"PROGRAMDATA", ""}, {"APPDATA", "ad"}, {"XDG_STATE_HOME", "xs"}},
         {"ad"},
         "ad"},
        // On Windows this is APPDATA's missing file; here the empty PROGRAMDATA names the XDG
        // state folder, whose missing file is the answer. Either way nothing is sent.
        {"PROGRAMDATA empty, no file anywhere",
         {{"PROGRAMDATA", ""}, {"APPDATA", "ad"}, {"XDG_STATE_HOME", "xs"}},
         {},
         "xs"},
        {"PROGRAMDATA empty, the XDG state file comes first",
         {{"PROGRAMDATA", ""}, {"APPDATA", "ad"}, {"XDG_STATE_HOME", "xs"}},
         {"xs", "ad"},
         "xs"},
        {"both unset, the XDG config file",
         {{"XDG_STATE_HOME", "xs"}, {"XDG_CONFIG_HOME", "xc"}},
         {"xc"},
         "xc"},
        {"nothing but HOME: ~/.config", {{"HOME", "home"}}, {"home/.config"}, "home/.config"},
        {"nothing but HOME: ~/.local/state first",
         {{"HOME", "home"}},
         {"home/.local/state", "home/.config"},
         "home/.local/state"},
        // The application-support folder is never searched on Linux.
        {"a file in the application-support folder is not seen",
         {{"HOME", "home"}},
         {"home/.local/share"},
         "home/.local/state"},
    };
    for (const auto& row : cases) {
        // A new root for each row, so that a file written for one row cannot win the search in the
        // next.
        platform::ScopedTempFolder root("mivo-referral-place");
        Environment environment;
        for (const auto& [name, value] : row.environment) {
            // An empty value is passed on as it is. Joined to the root it would name the root
            // itself, and the row would no longer be about an empty variable.
            environment[name] = value.empty() ? value : (root.path() / value).string();
        }
        for (const auto& folder : row.filesIn) {
            // The rows differ in which files exist, not in what the files hold, so any content
            // will do.
            writeFileText(root.path() / folder / "Mivobox" / kPendingReferralFileName, "{}");
        }
        EXPECT_EQ(
            ReferralService::pendingReferralFile(platform::KnownFolders(lookupOf(environment))),
            root.path() / row.expectedFolder / "Mivobox" / kPendingReferralFileName)
            << row.name;
    }
}

class ReferralTest : public CloudTest {
  protected:
    // The environment keeps the search inside the temporary home: PROGRAMDATA and APPDATA name two
    // folders under it and HOME is the home itself. The null client makes the service create its
    // own.
    ReferralService service(milliseconds timeout = kReferralTimeout) const {
        return ReferralService({qs(cloud_.referralFunctionUrl()), nullptr,
                                lookupOf({{"PROGRAMDATA", (home_.path() / "pd").string()},
                                          {"APPDATA", (home_.path() / "ad").string()},
                                          {"HOME", home_.path().string()}}),
                                timeout});
    }
    // The file lies under APPDATA while PROGRAMDATA is set but holds no file, so the service finds
    // it only by falling back from the first folder to the second.
    fs::path pendingFile() const {
        return home_.path() / "ad" / "Mivobox" / kPendingReferralFileName;
    }
    void report(milliseconds timeout = kReferralTimeout) {
        runTask(service(timeout).reportPendingCodeIfAny(currentToken()));
    }
    std::string authLog() const { return logs_->text(); }
    // Files are matched by prefix, which leaves the rest of the name after "rejected-" open. The
    // folder must exist already, because directory_iterator throws on a missing one; writing the
    // pending file first sees to that.
    std::vector<fs::path> setAsideFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(pendingFile().parent_path())) {
            if (entry.path().filename().string().starts_with("pending_referral.json.rejected-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    platform::ScopedTempFolder home_{"mivo-referral-home"};
    // Held by pointer so that a test can end one capture and start an empty one halfway through.
    std::unique_ptr<CapturedBoothLogs> logs_ = std::make_unique<CapturedBoothLogs>();
};

TEST_F(ReferralTest, AnAcceptedCodeIsAttachedAndItsFileRemoved) {
    writeFileText(pendingFile(), R"({"code": "FRIEND-42", "from": "installer"})");
    report();

    const auto requests = requestsTo("/attachReferralCode");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer " + cloud_.account().idToken);
    EXPECT_EQ(requests[0]["headers"]["Content-Type"], "application/json");
    // The body is compared as a whole: the file's "from" member must not travel along with the
    // code.
    EXPECT_EQ(Json::parse(requests[0]["body"].get<std::string>()), (Json{{"code", "FRIEND-42"}}));
    const auto referrals = cloud_.referrals();
    ASSERT_EQ(referrals.size(), 1u);
    EXPECT_EQ(referrals[0]["uid"], uid());
    EXPECT_EQ(referrals[0]["code"], "FRIEND-42");
    EXPECT_FALSE(fs::exists(pendingFile()));
    EXPECT_NE(authLog().find("referral: code=FRIEND-42 attached, pending file removed"),
              std::string::npos)
        << authLog();
}

TEST_F(ReferralTest, WithoutAPendingFileNothingIsSentOrLogged) {
    report();
    // Having no pending file is the ordinary case, so it must cost no request and leave no line in
    // the log.
    EXPECT_TRUE(cloud_.journal().empty());
    EXPECT_EQ(authLog(), "");
}

// Content without a code is never sent and no longer pending, but it is kept beside its place.
TEST_F(ReferralTest, AFileWithoutACodeIsSetAsideUnsent) {
    // Each pair is a label for failure messages and the file's content. "code=FRIEND-42" and the
    // array do contain the code's text, but only a JSON object with a non-empty text under "code"
    // counts.
    const std::pair<const char*, const char*> contents[] = {
        {"an empty code", R"({"code": ""})"},
        {"not JSON", "code=FRIEND-42"},
        {"an empty file", ""},
        {"JSON that is no object", R"(["FRIEND-42"])"},
        {"a code that is no text", R"({"code": 42})"},
        {"no code member", R"({"referral": "FRIEND-42"})"},
    };
    for (const auto& [name, content] : contents) {
        writeFileText(pendingFile(), content);
        report();
        EXPECT_FALSE(fs::exists(pendingFile())) << name;
        const auto aside = setAsideFiles();
        ASSERT_EQ(aside.size(), 1u) << name;
        // The content must survive unchanged, even where it is empty or not JSON.
        EXPECT_EQ(readFileText(aside[0]), content) << name;
        // Removed so that the next row again finds exactly one set-aside file.
        fs::remove(aside[0]);
    }
    EXPECT_TRUE(cloud_.journal().empty());
    EXPECT_TRUE(cloud_.referrals().empty());
    // The log has gathered the lines of all the rows, so each search below is met if at least one
    // row wrote the text.
    const std::string log = authLog();
    EXPECT_NE(log.find("referral: pending file unreadable/empty, removing"), std::string::npos);
    EXPECT_NE(log.find(": not JSON"), std::string::npos) << log;
    EXPECT_NE(log.find(": the code is empty"), std::string::npos) << log;
    EXPECT_NE(log.find("referral: the unreadable pending file is kept as "), std::string::npos);
}

// Every outcome that may succeed later keeps the file for the next sign-in.
TEST_F(ReferralTest, AFailedReportKeepsTheFileForTheNextSignIn) {
    struct Case {
        const char* name;
        // Runs after the pending file is written and just before the report.
        std::function<void()> arrange;
        // Only the time-out row shortens this: it waits 300 ms for an answer delayed by 3 s, so
        // the report gives up well before the reply.
        milliseconds timeout;
        std::vector<std::string> logLines;
    };
    const Case cases[] = {
        {"no token",
         [&] { tokens_->current.reset(); },
         kReferralTimeout,
         {"referral: no id token available, will retry next login"}},
        {"an empty token",
         [&] { tokens_->current = QString(); },
         kReferralTimeout,
         {"referral: no id token available, will retry next login"}},
        {"another code attached already",
         [&] {
             // Attaches EARLIER-1 to the same account first, so the FRIEND-42 that the report
             // sends afterwards is answered with 409. The cloud lives through all the rows, so
             // this referral is still there at the end.
             auto client = cloud_.client();
             const auto answer =
                 client->Post("/functions/attachReferralCode",
                              {{"Authorization", "Bearer " + cloud_.account().idToken}},
                              R"({"code":"EARLIER-1"})", "application/json");
             ASSERT_TRUE(answer);
             ASSERT_EQ(answer->status, 200);
         },
         kReferralTimeout,
         {"referral: attach failed code=FRIEND-42 status=409, will retry next login"}},
        {"a server failure",
         [&] { cloud_.failNext("POST", "attachReferralCode", 503, "down"); },
         kReferralTimeout,
         {"referral: attach failed code=FRIEND-42 status=503, will retry next login"}},
        {"a time-out",
         [&] { cloud_.delayNext("POST", "attachReferralCode", seconds(3)); },
         milliseconds(300),
         {"referral: report failed: ", "(will retry next login)"}},
    };
    for (const auto& row : cases) {
        logs_.reset(); // restores the writer before the next one replaces it
        logs_ = std::make_unique<CapturedBoothLogs>();
        writeFileText(pendingFile(), R"({"code": "FRIEND-42"})");
        row.arrange();
        report(row.timeout);

        EXPECT_EQ(readFileText(pendingFile()), R"({"code": "FRIEND-42"})") << row.name;
        const std::string log = authLog();
        // Parts of lines are searched for, so the time-out row can check the start and the end of
        // its message without fixing the error text between them.
        for (const auto& line : row.logLines) {
            EXPECT_NE(log.find(line), std::string::npos) << row.name << ": " << log;
        }
        EXPECT_EQ(log.find("attached, pending file removed"), std::string::npos) << row.name;
        // The first two rows take the token away or empty it. Without putting it back, every later
        // row would stop at the missing token and never reach the function.
        tokens_->current = qs(cloud_.account().idToken);
    }
    // After five failed reports the only referral is the one the third row attached by hand;
    // FRIEND-42 never got in.
    const auto referrals = cloud_.referrals();
    ASSERT_EQ(referrals.size(), 1u);
    EXPECT_EQ(referrals[0]["code"], "EARLIER-1");
}

} // namespace
} // namespace mivo::cloud
