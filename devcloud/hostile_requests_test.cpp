/*
 * Runs the devcloud program itself for each test and sends it bodies that are too deep, too large
 * or endless, and more streams than it allows. HostileRequestsTest starts the process, signs up an
 * owner and gives the paths and calls that the other fixtures build on. RequestSizeTest and
 * StreamCapTest hand command-line arguments to that base, because the process is started while the
 * base is being constructed. The refusal is checked first, then an ordinary call or a read-back
 * shows that the server still works and stored nothing of what it refused.
 */
#include "devcloud/devcloud_process.h"
#include "devcloud/endless_body.h"
#include "devcloud/event_stream_client.h"
#include "devcloud/settings.h"
#include "devcloud/test_http.h"

#include <gtest/gtest.h>
#include <thread>

// Requests any signed-up account can send, against the devcloud program itself: each is refused
// and devcloud goes on answering.
namespace devcloud {
namespace {

using namespace testhttp;

// Counts units handed to nested(), not always brackets: a unit that opens three brackets is
// repeated fewer times, so that all the bodies end up at 30000 levels or more.
constexpr int kDeep = 30000;

// A text nested `levels` deep, built as text: a value that deep would run out of stack whatever
// walked it, this test's own JSON library included.
std::string nested(const std::string& open, const std::string& inner, const std::string& close,
                   int levels) {
    // nested("[", "1", "]", 3) gives "[[[1]]]". The count is widened before the multiplication so
    // that the product is formed in std::size_t, and the exact final length is reserved, so the
    // appends never move the text. A negative count would become a huge reservation.
    std::string text;
    text.reserve((open.size() + close.size()) * std::size_t(levels) + inner.size());
    for (int i = 0; i < levels; ++i) {
        text += open;
    }
    text += inner;
    for (int i = 0; i < levels; ++i) {
        text += close;
    }
    return text;
}

// What signing up or in yields. Both fields are empty after a failed call, which session() has by
// then reported as a test failure.
struct Session {
    std::string uid;
    std::string idToken;
};

class HostileRequestsTest : public ::testing::Test {
  protected:
    // The members are complete before this body runs, so signUp can already reach the process. The
    // default argument lets plain tests use the fixture without any flags.
    explicit HostileRequestsTest(const std::vector<std::string>& arguments = {})
        : cloud(arguments), client(cloud.baseUrl()) {
        // In seconds. A server that hangs ends the call with an empty result, which the tests
        // report, instead of blocking the run.
        client.set_read_timeout(60);
        owner = signUp("owner@example.test");
    }

    Session signUp(const std::string& email) { return session("signUp", email); }
    Session signIn(const std::string& email) { return session("signInWithPassword", email); }
    // Signing up and signing in take the same body and differ only in the method name after
    // "accounts:", so one function serves both.
    Session session(const std::string& method, const std::string& email) {
        const auto result = client.Post(
            "/v1/accounts:" + method + "?key=" + defaults.apiKey,
            Json{{"email", email}, {"password", "hostile-secret"}}.dump(), "application/json");
        // ADD_FAILURE is used because the ASSERT macros return without a value and so can't stand
        // in a function that returns a Session. The answer is only read after this check, since
        // localId and idToken are absent from an error.
        if (!result || result->status != 200) {
            ADD_FAILURE() << method << " of " << email << " failed";
            return {};
        }
        const Json answer = json(result);
        return {answer["localId"], answer["idToken"]};
    }
    std::string documents() const {
        return "/v1/projects/" + defaults.projectId + "/databases/(default)/documents";
    }
    // The token travels in the query here, not in a header, so these paths work with a bare Get or
    // Put and with the stream client.
    static std::string node(const std::string& path, const Session& who) {
        return "/rtdb/" + path + ".json?auth=" + who.idToken;
    }
    // An ASSERT leaves only this function: the calling test goes on with the failure recorded.
    void createEvent(const std::string& id, const Session& who) {
        const auto created = client.Put(node("eventCollaboration/" + id, who),
                                        Json{{"ownerUid", who.uid}, {"protocolVersion", 1}}.dump(),
                                        "application/json");
        ASSERT_TRUE(created);
        ASSERT_EQ(created->status, 200) << created->body;
    }
    // An ordinary call on a connection of its own still gets its answer.
    void expectAnswering() {
        // A new client keeps the result independent of the state in which a refused request left
        // the shared connection.
        httplib::Client fresh(cloud.baseUrl());
        fresh.set_read_timeout(30);
        const auto read = fresh.Get(documents() + "/users/" + owner.uid, bearer(owner.idToken));
        ASSERT_TRUE(read) << httplib::to_string(read.error());
        // No test here writes a users document, so a lookup that went all the way through ends in
        // 404.
        EXPECT_EQ(read->status, 404);
    }

    // Holds the same defaults the process is expected to run with, so keys, names and caps are
    // read from here instead of being repeated as literals.
    const Settings defaults;
    // Must stay above client, which takes its address while being constructed. Destruction runs in
    // reverse, so the client goes before the process.
    DevCloudProcess cloud;
    httplib::Client client;
    Session owner;
};

// The name becomes the suffix of the test's name, so it has to be unique in the suite and made of
// letters, digits or underscores.
struct DeepCase {
    const char* name;
    const char* method;
    const char* target; // below the documents root, or a whole target when it starts with "/"
    std::string body;
};

// GoogleTest finds this through the namespace of DeepCase. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const DeepCase& c, std::ostream* out) {
    *out << c.name;
}

class DeepBodyTest : public HostileRequestsTest, public ::testing::WithParamInterface<DeepCase> {};

TEST_P(DeepBodyTest, IsRefusedAsInvalidAndTheServerKeepsAnswering) {
    const auto& c = GetParam();
    std::string target = c.target;
    // Three forms are completed here: ":commit" is joined straight to the documents root,
    // "events/e1" gets a slash between, and a whole target that ends in "?key=" gets the API key.
    if (target.front() == ':') {
        target = documents() + target;
    } else if (target.front() != '/') {
        target = documents() + "/" + target;
    } else if (target.find("?key=") != std::string::npos) {
        target += defaults.apiKey;
    }
    const auto result = client.send([&] {
        httplib::Request request;
        request.method = c.method;
        request.path = target;
        // Assigning the headers replaces the whole set, so Content-Type has to be added
        // afterwards.
        request.headers = bearer(owner.idToken);
        request.body = c.body;
        request.set_header("Content-Type", "application/json");
        return request;
    }());
    ASSERT_TRUE(result) << "devcloud gave no answer: " << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 400);
    // The sign-up case expects this status field too, though sendIdentityError writes none, so its
    // refusal has to come from somewhere other than the identity service's own errors.
    EXPECT_EQ(json(result)["error"]["status"], "INVALID_ARGUMENT") << result->body;
    expectAnswering();
}

// Each unit is a map with one field "a" that holds the next map and opens three braces, so 10000
// units make 30000 levels. The innermost "{}" is an empty set of fields.
const std::string kDeepFields = nested("{\"a\":{\"mapValue\":{\"fields\":", "{}", "}}}", kDeep / 3);

// The filter unit opens two objects and an array, so kDeep / 2 = 15000 units make 45000 levels.
// The sign-up email is 30000 arrays around a 1. The lambda turns each case's name into its test
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Nesting, DeepBodyTest,
    ::testing::Values(
        DeepCase{"documentPatch", "PATCH", "events/e1", "{\"fields\":" + kDeepFields + "}"},
        DeepCase{"commit", "POST", ":commit",
                 "{\"writes\":[{\"update\":{\"name\":\"projects/" + Settings().projectId +
                     "/databases/(default)/documents/events/e1\",\"fields\":" + kDeepFields +
                     "}}]}"},
        DeepCase{"query", "POST", ":runQuery",
                 "{\"structuredQuery\":{\"from\":[{\"collectionId\":\"events\"}],\"where\":" +
                     nested("{\"compositeFilter\":{\"op\":\"AND\",\"filters\":[", "{}", "]}}",
                            kDeep / 2) +
                     "}}"},
        DeepCase{"signUp", "POST",
                 "/v1/accounts:signUp?key=", "{\"email\":" + nested("[", "1", "]", kDeep) + "}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileRequestsTest, DeepRealtimeWritesAreRefusedAndTheServerKeepsAnswering) {
    createEvent("e1", owner);
    // The text is well-formed JSON, which leaves its depth as the reason for the 400.
    const std::string deep = nested("{\"a\":", "1", "}", kDeep);
    for (const char* method : {"PUT", "PATCH", "POST"}) {
        SCOPED_TRACE(method);
        httplib::Request request;
        request.method = method;
        request.path = node("eventCollaboration/e1/state", owner);
        request.body = deep;
        const auto result = client.send(request);
        ASSERT_TRUE(result) << "devcloud gave no answer: " << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 400);
        // This interface gives its error as a plain string, where the documents interface gives an
        // object with a status.
        EXPECT_TRUE(json(result)["error"].is_string()) << result->body;
    }
    // Reads the parent of the refused writes: it must equal what createEvent stored, with no
    // "state" child left by any of the three methods.
    const auto stored = client.Get(node("eventCollaboration/e1", owner));
    ASSERT_TRUE(stored);
    EXPECT_EQ(json(stored), (Json{{"ownerUid", owner.uid}, {"protocolVersion", 1}}));
}

TEST_F(HostileRequestsTest, EightMebibyteDocumentIsRefusedWithTheDatabasesLimit) {
    // 8 << 20 is 8388608 bytes, eight times the document limit named below. The body is flat, so
    // depth plays no part in this refusal.
    const Json fields = {{"ownerUid", str(owner.uid)}, {"blob", str(std::string(8 << 20, 'x'))}};
    const auto result = client.Patch(documents() + "/events/big", bearer(owner.idToken),
                                     Json{{"fields", fields}}.dump(), "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    const Json error = json(result)["error"];
    EXPECT_EQ(error["status"], "INVALID_ARGUMENT");
    EXPECT_NE(error["message"].get<std::string>().find(
                  "exceeds the maximum allowed size of 1,048,576 bytes"),
              std::string::npos)
        << error;
    // The refused write must not leave a document, not even a partial one.
    EXPECT_EQ(client.Get(documents() + "/events/big", bearer(owner.idToken))->status, 404);
}

TEST_F(HostileRequestsTest, PushedChildrenSortInPushOrderAndReadBack) {
    createEvent("e1", owner);
    std::vector<std::string> keys;
    // The pushes follow each other without a pause, so the keys have to rise even when two are
    // made almost at the same moment.
    for (int i = 0; i < 40; ++i) {
        const auto pushed = client.Post(node("eventCollaboration/e1/log", owner),
                                        Json{{"n", i}}.dump(), "application/json");
        ASSERT_TRUE(pushed);
        ASSERT_EQ(pushed->status, 200) << pushed->body;
        keys.push_back(json(pushed)["name"]);
        ASSERT_EQ(keys.back().size(), 20u);
        if (i > 0) {
            // Strings compare byte by byte, so each key must sort after the one before it.
            EXPECT_LT(keys[std::size_t(i) - 1], keys.back()) << "push " << i;
        }
    }
    const Json log = json(client.Get(node("eventCollaboration/e1/log", owner)));
    // Equal sizes also rule out duplicates: a key given twice would leave fewer than 40 children.
    ASSERT_EQ(log.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(log[keys[i]], Json({{"n", i}}));
    }
    // A signed-in account that doesn't own the event is refused, and the unchanged count below
    // shows that its push added nothing.
    const Session other = signUp("other@example.test");
    const auto foreign =
        client.Post(node("eventCollaboration/e1/log", other), "1", "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 401);
    EXPECT_EQ(json(client.Get(node("eventCollaboration/e1/log", owner))).size(), keys.size());
}

// Body limits, against a devcloud that takes small bodies only.
constexpr std::size_t kLimit = 4 << 20;

class RequestSizeTest : public HostileRequestsTest {
  protected:
    // The limit is 4 << 20 = 4194304 bytes, passed as decimal text.
    RequestSizeTest() : HostileRequestsTest({"--max-request-bytes", std::to_string(kLimit)}) {}

    // The qualified call is needed, since the plain name means this method inside the class. The
    // last argument comes to 256 MiB.
    Cutoff sendEndless(const std::string& head, const std::string& bodyStart = {}) {
        // Far past the limit: a devcloud that read on would never answer.
        return testhttp::sendEndless(cloud.baseUrl(), head, bodyStart, 64 * kLimit);
    }
};

// The target holds placeholders because the owner's uid and token don't exist until a test has
// signed up, long after the cases are listed.
struct EndlessCase {
    const char* name;
    std::string target; // "{uid}" and "{token}" are the owner's
    std::string contentType;
    std::string bodyStart;
};

void PrintTo(const EndlessCase& c, std::ostream* out) {
    *out << c.name;
}

class EndlessBodyTest : public RequestSizeTest,
                        public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessBodyTest, IsCutOffAtTheLimit) {
    const auto& c = GetParam();
    std::string target = c.target;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{uid}", owner.uid},
                                     {"{token}", owner.idToken},
                                     {"{bucket}", defaults.bucket},
                                     {"{documents}", documents()}}) {
        // Replaces every occurrence and searches from the front again each time, so a value must
        // not contain its own placeholder or the loop would never end.
        for (auto at = target.find(key); at != std::string::npos; at = target.find(key)) {
            target.replace(at, key.size(), value);
        }
    }
    // The head is written by hand because the body has no end. Chunked encoding declares no
    // length, so devcloud can find the excess only by counting what arrives. The name is made a
    // std::string so that text is compared, not pointers.
    const std::string head = std::string(c.name == std::string("realtime") ? "PUT" : "POST") + " " +
                             target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                             owner.idToken + "\r\nContent-Type: " + c.contentType +
                             "\r\nTransfer-Encoding: chunked\r\n\r\n";
    const Cutoff cutoff = sendEndless(head, c.bodyStart);
    // The answer has to come while the body is still being offered: fewer than 36 MiB, the limit
    // plus 32, may have left by then.
    EXPECT_EQ(cutoff.status, 413);
    // What the sockets hold between the two ends is all that may follow the limit.
    EXPECT_LT(cutoff.sent, kLimit + (32u << 20));
    expectAnswering();
}

// The bodies start as raw bytes, an unclosed JSON string and an open file part. None of these ends
// by itself, so the limit has to stop the reading.
INSTANTIATE_TEST_SUITE_P(
    Bodies, EndlessBodyTest,
    ::testing::Values(
        EndlessCase{"storage",
                    "/v0/b/{bucket}/o?uploadType=media&name=event-assets%2F{uid}%2Fe1%2Fa.zip",
                    "application/zip", ""},
        EndlessCase{"realtime", "/rtdb/eventCollaboration/e1/state.json?auth={token}",
                    "application/json", "\""},
        EndlessCase{"multipart", "/functions/uploadBoothPhoto", "multipart/form-data; boundary=cut",
                    "--cut\r\nContent-Disposition: form-data; name=\"photo\"; "
                    "filename=\"a.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestSizeTest, DeclaredLengthOverTheLimitIsRefusedAndOneBelowIsTaken) {
    const std::string upload = "/v0/b/" + defaults.bucket +
                               "/o?uploadType=media&name=event-assets%2F" + owner.uid + "%2Fe1%2F";
    const std::string chunk(64 * 1024, 'x');
    // httplib calls this until the declared length is sent, passing what is left. Of 4194303
    // bytes, 63 calls send 65536 each and the last sends 65535.
    const auto provide = [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        (void)offset;
        return sink.write(chunk.data(), std::min(length, chunk.size()));
    };
    const auto over = client.Post(upload + "over.zip", bearer(owner.idToken), kLimit + 1, provide,
                                  "application/zip");
    ASSERT_TRUE(over) << httplib::to_string(over.error());
    EXPECT_EQ(over->status, 413);

    // A client that waits for leave to send hears at once.
    const Cutoff asked =
        sendEndless("POST " + upload +
                        "asked.zip HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Length: " +
                        std::to_string(kLimit + 1) + "\r\nExpect: 100-continue\r\n\r\n",
                    "");
    // This head has no Authorization, so a 413 here means the declared length is judged before the
    // account.
    EXPECT_EQ(asked.status, 413);

    const auto under = client.Post(upload + "under.zip", bearer(owner.idToken), kLimit - 1, provide,
                                   "application/zip");
    ASSERT_TRUE(under) << httplib::to_string(under.error());
    EXPECT_EQ(under->status, 200) << under->body;
    // The size comes back as a decimal string and shows that the whole body arrived.
    EXPECT_EQ(json(under)["size"], std::to_string(kLimit - 1));
}

// Streams that hold their workers, against a devcloud whose streams notice a client that went
// away within a fraction of a second.
class StreamCapTest : public HostileRequestsTest {
  protected:
    StreamCapTest() : HostileRequestsTest({"--keep-alive-ms", "100"}) {}

    using Streams = std::vector<std::unique_ptr<EventStreamClient>>;
    // Opens streams on the node and gives how many devcloud kept open.
    int open(Streams& streams, int count, const std::string& path, const Session& who) {
        // All the streams are opened before any is read, so they compete for the places together.
        Streams opened;
        for (int i = 0; i < count; ++i) {
            opened.push_back(std::make_unique<EventStreamClient>(cloud.baseUrl(), node(path, who)));
        }
        int kept = 0;
        for (auto& stream : opened) {
            // An accepted stream delivers a first event, while a refused one gives none and
            // carries 429.
            if (stream->next()) {
                EXPECT_EQ(stream->status(), 200);
                ++kept;
            } else {
                EXPECT_EQ(stream->status(), 429);
            }
            // The caller's list keeps the clients alive, and with them their places. Refused ones
            // are kept too.
            streams.push_back(std::move(stream));
        }
        return kept;
    }
};

TEST_F(StreamCapTest, StreamsOverTheCapsAreRefusedAndOrdinaryCallsKeepAnswering) {
    const Session second = signUp("second@example.test");
    const Session third = signUp("third@example.test");
    createEvent("e1", owner);
    createEvent("e2", second);
    createEvent("e3", third);
    Streams streams;
    EXPECT_EQ(open(streams, 70, "eventCollaboration/e1", owner), defaults.maxStreamsPerAccount);
    EXPECT_EQ(open(streams, 20, "eventCollaboration/e2", second), defaults.maxStreamsPerAccount);
    // Two full accounts must add up to exactly the overall cap. Only then does refusing the third
    // account, which holds no stream yet, prove that cap and not the one per account.
    ASSERT_EQ(2 * defaults.maxStreamsPerAccount, defaults.maxStreams);
    EXPECT_EQ(open(streams, 1, "eventCollaboration/e3", third), 0) << "no more in all";

    // With every stream it allows held open, the other calls find workers.
    const Session again = signIn("third@example.test");
    EXPECT_EQ(again.uid, third.uid);
    httplib::Client fresh(cloud.baseUrl());
    fresh.set_read_timeout(30);
    const auto read = fresh.Get(documents() + "/users/" + third.uid, bearer(again.idToken));
    ASSERT_TRUE(read) << httplib::to_string(read.error());
    EXPECT_EQ(read->status, 404);
    const auto value = fresh.Get(node("eventCollaboration/e3/protocolVersion", third));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->body, "1");

    // Streams whose clients went away give their places back.
    streams.clear();
    Streams later;
    // Places come back only once devcloud notices the closed clients, so this retries up to 100
    // times with 100 ms between, about ten seconds. It stops at the first accepted stream, which
    // is therefore the last in the list.
    for (int attempt = 0; attempt < 100 && open(later, 1, "eventCollaboration/e3", third) == 0;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back()->status(), 200);
}

} // namespace
} // namespace devcloud
