/*
 * Runs the realtime database inside a TestCloud and talks to it over real HTTP, with an
 * EventStreamClient for each open stream. Most tests first call createEvent(), which stores an
 * event owned by the cloud's own account, then write through HTTP or the test control and read
 * what the streams receive. The initial put has to be read before the events under test, since it
 * is the first thing a new stream is sent. Parameterised tests cover the ways a stream can be
 * ended and the requests that must be refused.
 */
#include "devcloud/event_stream_client.h"
#include "devcloud/test_http.h"
#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>

namespace devcloud {
namespace {

using namespace testhttp;

Json envelope(const Json& value, const std::string& actor = "booth-a") {
    // The timestamp is fixed, so two envelopes of the same value and actor compare equal and can
    // be matched against stored or streamed data.
    return Json{{"value", value}, {"actorId", actor}, {"updatedAt", 1700000000000LL}};
}

TestCloud::Options withKeepAlive(int keepAliveMs) {
    TestCloud::Options options;
    options.keepAliveMs = keepAliveMs;
    return options;
}

class RealtimeTest : public ::testing::Test {
  protected:
    // With 30 seconds between keep-alives, a test sees few or none it did not ask for; the derived
    // fixture shortens this to test them.
    explicit RealtimeTest(int keepAliveMs = 30000) : cloud(withKeepAlive(keepAliveMs)) {}

    // Gives the request target including the token, which is the cloud's own account unless
    // another is passed.
    std::string node(const std::string& path = "eventCollaboration/e1",
                     const std::string& token = {}) const {
        return "/rtdb/" + path + ".json?auth=" + (token.empty() ? cloud.account().idToken : token);
    }
    httplib::Result put(const std::string& path, const Json& body) {
        return cloud.client()->Put(node(path), body.dump(), "application/json");
    }
    httplib::Result patch(const std::string& path, const Json& body) {
        return cloud.client()->Patch(node(path), body.dump(), "application/json");
    }
    // The first write names the caller as owner, which the rules accept because the node has no
    // owner yet. A failed ASSERT leaves only this helper, and the calling test goes on.
    void createEvent() {
        const auto created = put("eventCollaboration/e1", {{"ownerUid", cloud.account().uid},
                                                           {"protocolVersion", 1},
                                                           {"state", {{"a", envelope(1)}}}});
        ASSERT_TRUE(created);
        ASSERT_EQ(created->status, 200) << created->body;
    }
    std::unique_ptr<EventStreamClient> stream(const std::string& path = "eventCollaboration/e1") {
        return std::make_unique<EventStreamClient>(cloud.baseUrl(), node(path));
    }

    TestCloud cloud;
};

class RealtimeKeepAliveTest : public RealtimeTest {
  protected:
    // A keep-alive period of 200 ms lets the test wait for a real one without a signal.
    RealtimeKeepAliveTest() : RealtimeTest(200) {}
};

TEST_F(RealtimeKeepAliveTest, StreamSeesInitialPutEchoesMultiPathPatchAndKeepAlive) {
    createEvent();
    auto events = stream();
    const auto initial = events->nextChange();
    ASSERT_TRUE(initial);
    EXPECT_EQ(events->status(), 200);
    EXPECT_EQ(initial->name, "put");
    EXPECT_EQ(initial->data["path"], "/");
    // The initial put carries the whole node, so the value stored by createEvent() is found below
    // "state".
    EXPECT_EQ(initial->data["data"]["state"]["a"]["value"], 1);

    ASSERT_EQ(put("eventCollaboration/e1/state/details/eventName", envelope("Gala"))->status, 200);
    const auto echo = events->nextChange();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->name, "put");
    // The path is relative to the streamed node: writing
    // eventCollaboration/e1/state/details/eventName reaches a stream of eventCollaboration/e1 as
    // "/state/details/eventName".
    EXPECT_EQ(echo->data["path"], "/state/details/eventName");
    EXPECT_EQ(echo->data["data"], envelope("Gala"));

    const Json many = {{"state/layout", envelope("{}")}, {"state/screen", envelope("[]")}};
    ASSERT_EQ(patch("eventCollaboration/e1", many)->status, 200);
    const auto patched = events->nextChange();
    ASSERT_TRUE(patched);
    EXPECT_EQ(patched->name, "patch");
    EXPECT_EQ(patched->data["path"], "/") << "a multi-path update comes at the stream's root";
    EXPECT_EQ(patched->data["data"], many) << "with its slash keys unchanged";

    // The update nests its keys in the stored node.
    const Json stored = json(cloud.client()->Get(node("eventCollaboration/e1/state")));
    EXPECT_EQ(stored["layout"]["value"], "{}");
    // The earlier write beside "layout" is still there: the update set only the paths it named and
    // did not replace "state".
    EXPECT_EQ(stored["details"]["eventName"]["value"], "Gala");

    // No write follows, so the next event can only come from the 200 ms timer. The keep-alive
    // checks read with next(), the others with nextChange().
    const auto quiet = events->next();
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->name, "keep-alive");
    EXPECT_TRUE(quiet->data.is_null());
}

TEST_F(RealtimeTest, WritesReachOnlyTheStreamsTheyTouch) {
    createEvent();
    // One stream lies below the node that is about to be written, the other watches a different
    // event.
    auto deep = stream("eventCollaboration/e1/state");
    auto other = stream("eventCollaboration/e2");
    ASSERT_TRUE(deep->nextChange());
    ASSERT_TRUE(other->nextChange());

    // A write above the stream's node comes as a put of the node's new value.
    cloud.writeRealtime("eventCollaboration/e1", {{"state", {{"b", envelope(2)}}}}, "patch");
    const auto replaced = deep->nextChange();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->name, "put");
    EXPECT_EQ(replaced->data["path"], "/");
    // The update names "state" itself, so its old member "a" is gone and only "b" remains.
    EXPECT_EQ(replaced->data["data"], Json({{"b", envelope(2)}}));

    // Removing the node reaches its stream as a put of null.
    ASSERT_EQ(cloud.client()->Delete(node("eventCollaboration/e1"))->status, 200);
    const auto removed = deep->nextChange();
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->data["data"].is_null());
    EXPECT_TRUE(cloud.realtimeValue("eventCollaboration/e1").is_null());

    // Queues a keep-alive behind anything the second stream already holds. Events leave in order,
    // so a stray event from the writes above would be read first, and the test need not wait to
    // prove that nothing came.
    cloud.signalStreams("keep-alive", "e2");
    const auto untouched = other->next();
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->name, "keep-alive") << "the other event's stream saw no write";
}

// An object nesting `levels` deep: {"a": {"a": ... 1}}.
Json nestedObject(int levels) {
    // Zero levels give the bare number 1, and each turn wraps the value in one more object: two
    // levels give {"a": {"a": 1}}.
    Json value = 1;
    for (int i = 0; i < levels; ++i) {
        value = Json{{"a", value}};
    }
    return value;
}

TEST_F(RealtimeTest, NoKeyLiesMoreThanThirtyTwoLevelsBelowTheRoot) {
    createEvent();
    auto client = cloud.client();
    // All three requests place their value below 4 keys, each in its own way: PUT through the URL,
    // PATCH through two URL keys plus "state/deep" in the body, POST through three URL keys plus
    // the generated one.
    const struct {
        const char* method;
        std::string path; // below eventCollaboration/e1
        int keysAbove;    // keys between the root and the value, a pushed key included
        Json body(int levels) const {
            return std::string(method) == "PATCH" ? Json{{"state/deep", nestedObject(levels)}}
                                                  : nestedObject(levels);
        }
    } cases[] = {{"PUT", "/state/put", 4}, {"PATCH", "", 4}, {"POST", "/log", 4}};
    for (const auto& c : cases) {
        // Tries both sides of the limit: with 4 keys above, 28 levels reach 32 and are accepted,
        // 29 reach 33 and are refused.
        for (const int levels : {32 - c.keysAbove, 33 - c.keysAbove}) {
            SCOPED_TRACE(std::string(c.method) + " " + std::to_string(levels));
            httplib::Request request;
            request.method = c.method;
            request.path = node("eventCollaboration/e1" + c.path);
            request.body = c.body(levels).dump();
            const auto result = client->send(request);
            ASSERT_TRUE(result);
            if (c.keysAbove + levels <= 32) {
                EXPECT_EQ(result->status, 200) << result->body;
            } else {
                EXPECT_EQ(result->status, 400);
                EXPECT_TRUE(json(result)["error"].is_string()) << result->body;
            }
        }
    }
    // The refused request came second, so finding 28 levels shows that it did not overwrite the
    // accepted value.
    EXPECT_EQ(cloud.realtimeValue("eventCollaboration/e1/state/put"), nestedObject(28));
    EXPECT_EQ(cloud.realtimeValue("eventCollaboration/e1/state/deep"), nestedObject(28));
    const Json log = cloud.realtimeValue("eventCollaboration/e1/log");
    // Two pushes were sent, but the refused one must leave no child behind.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.begin().value(), nestedObject(28));
}

TEST_F(RealtimeTest, PushReachesStreamsAsAPutOfTheNewChild) {
    createEvent();
    auto events = stream();
    ASSERT_TRUE(events->nextChange());
    const auto pushed = cloud.client()->Post(node("eventCollaboration/e1/log"),
                                             envelope("hi").dump(), "application/json");
    ASSERT_EQ(pushed->status, 200) << pushed->body;
    // The key is generated by the server, so the expected path of the event is built from the
    // answer.
    const std::string key = json(pushed)["name"];
    const auto echo = events->nextChange();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->name, "put");
    EXPECT_EQ(echo->data["path"], "/log/" + key);
    EXPECT_EQ(echo->data["data"], envelope("hi"));
}

struct SignalCase {
    const char* signal;
    const char* event; // "" when the stream ends without an event
};

// Runs the same test body once for each signal that ends a stream; "keep-alive" is left out
// because it does not.
class RealtimeSignalTest : public RealtimeTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RealtimeSignalTest, StreamEndsOnDemandAndANewOneStartsFromTheCurrentValue) {
    createEvent();
    auto first = stream();
    ASSERT_TRUE(first->nextChange());
    // The count confirms that the signal found exactly the one open stream before its effect is
    // checked.
    EXPECT_EQ(cloud.signalStreams(GetParam().signal, "e1"), 1);
    // "close" sets the stream to end without queueing an event, so in that case there is none to
    // read before the end.
    if (*GetParam().event) {
        const auto told = first->nextChange();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->name, GetParam().event);
    }
    EXPECT_TRUE(first->waitForEnd());

    // Written while no stream is open, so no event can carry it. The second stream must get the 5
    // from its initial put, which is how a client catches up after reconnecting.
    ASSERT_EQ(put("eventCollaboration/e1/state/a", envelope(5))->status, 200);
    auto second = stream();
    const auto initial = second->nextChange();
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->data["data"]["state"]["a"]["value"], 5);
}

INSTANTIATE_TEST_SUITE_P(Signals, RealtimeSignalTest,
                         ::testing::Values(SignalCase{"cancel", "cancel"},
                                           SignalCase{"auth_revoked", "auth_revoked"},
                                           SignalCase{"close", ""}));

TEST_F(RealtimeTest, StreamWhoseTokenExpiresIsRevoked) {
    createEvent();
    // The token must still be valid when the stream opens and expire while it is open; two seconds
    // leave room for the initial put.
    const std::string shortLived = cloud.tokenExpiringIn(std::chrono::seconds(2));
    EventStreamClient events(cloud.baseUrl(), node("eventCollaboration/e1", shortLived));
    ASSERT_TRUE(events.nextChange());
    // Nothing is written meanwhile, so the event comes from the server checking the token again
    // between waits. The 60 seconds are an upper limit, not the expected delay.
    const auto revoked = events.nextChange(std::chrono::seconds(60));
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->name, "auth_revoked");
    EXPECT_TRUE(events.waitForEnd());
}

TEST_F(RealtimeTest, RefusedStreamThenOneThatOpens) {
    createEvent();
    // Makes one matching request fail with 503; the second stream uses the same target and must
    // open normally.
    cloud.failNext("GET", "/rtdb/eventCollaboration/e1", 503, "{\"error\":\"down\"}");
    auto refused = stream();
    EXPECT_TRUE(refused->waitForEnd());
    EXPECT_EQ(refused->status(), 503);
    auto opened = stream();
    ASSERT_TRUE(opened->nextChange());
    EXPECT_EQ(opened->status(), 200);
}

TEST_F(RealtimeTest, TenOpenStreamsDoNotDelayOrdinaryRequests) {
    createEvent();
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    // All ten belong to one account, so the per-account limit must allow them. The total limit is
    // at most half the server's threads, so the cloud needs at least 20 threads for this test.
    for (int i = 0; i < 10; ++i) {
        streams.push_back(stream());
        ASSERT_TRUE(streams.back()->nextChange()) << "stream " << i;
    }
    EXPECT_EQ(cloud.openStreams(), 10);
    // Each call gets a connection of its own; a starved pool would leave them unanswered.
    for (int i = 0; i < 4; ++i) {
        auto client = cloud.client();
        // Bounds the wait, so a server without a free worker shows up as a failed request and not
        // as a hanging test.
        client->set_read_timeout(20);
        const auto answer = client->Get(node("eventCollaboration/e1/protocolVersion"));
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->body, "1");
    }
    // A single write must be queued on all ten streams. Its path is "/state/a" in each, so the
    // event's data is the envelope itself and "value" sits directly in it.
    ASSERT_EQ(put("eventCollaboration/e1/state/a", envelope(9))->status, 200);
    for (auto& s : streams) {
        const auto echo = s->nextChange();
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->data["data"]["value"], 9);
    }
}

TEST_F(RealtimeTest, StoppingEndsOpenStreams) {
    // Uses a cloud of its own because it is destroyed in the middle of the test, which the
    // fixture's member cannot be.
    auto own = std::make_unique<TestCloud>();
    const std::string target = "/rtdb/eventCollaboration/x.json?auth=" + own->account().idToken;
    EventStreamClient events(own->baseUrl(), target);
    // Nothing was stored at this node. It has no owner, so the stream still opens and starts with
    // a put of null.
    ASSERT_TRUE(events.nextChange());
    own.reset(); // must not wait for the stream's client
    EXPECT_TRUE(events.waitForEnd());
}

struct RefusalCase {
    const char* name;
    const char* method;
    const char* path;
    const char* body;
    // True sends the token of a second account, which is valid but does not own the event.
    bool foreignToken;
    int status;
};

class RealtimeRefusalTest : public RealtimeTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RealtimeRefusalTest, IsRefused) {
    // The foreign cases need an owned event, since a node without an owner would accept any
    // account.
    createEvent();
    const auto& c = GetParam();
    std::string token = cloud.account().idToken;
    if (c.foreignToken) {
        token = cloud.signUp("other@example.test", "other-secret-1").idToken;
    }
    // This case is picked by its name and sends text that is no token, so it must fail before any
    // ownership check.
    if (std::string(c.name) == "noToken") {
        token = "not-a-token";
    }
    const std::string target = "/rtdb/" + std::string(c.path) + ".json?auth=" + token;
    auto client = cloud.client();
    httplib::Result result = std::string(c.method) == "GET" ? client->Get(target)
                             : std::string(c.method) == "PUT"
                                 ? client->Put(target, c.body, "application/json")
                                 : client->Patch(target, c.body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    EXPECT_TRUE(json(result).contains("error"));
    // Read through the test control, which skips the rules: whatever the request tried, the event
    // must still belong to its first owner.
    EXPECT_EQ(cloud.realtimeValue("eventCollaboration/e1/ownerUid"), cloud.account().uid);
}

// The cases stop at different checks. "badKey" fails while the path is parsed, ahead of the token;
// "foreignPatch" fails because its own path is the whole collection, before its members are looked
// at; "handOver" comes from the rightful owner and is stopped by the value it writes.
INSTANTIATE_TEST_SUITE_P(
    Rules, RealtimeRefusalTest,
    ::testing::Values(
        RefusalCase{"noToken", "GET", "eventCollaboration/e1", "", false, 401},
        RefusalCase{"foreignRead", "GET", "eventCollaboration/e1", "", true, 401},
        RefusalCase{"foreignWrite", "PUT", "eventCollaboration/e1/state/a", "1", true, 401},
        RefusalCase{"foreignPatch", "PATCH", "eventCollaboration", "{\"e1/state/a\": 1}", true,
                    401},
        RefusalCase{"handOver", "PUT", "eventCollaboration/e1/ownerUid", "\"someone\"", false, 401},
        RefusalCase{"listAll", "GET", "eventCollaboration", "", false, 401},
        RefusalCase{"wholeTree", "PUT", "", "null", false, 401},
        RefusalCase{"badKey", "PUT", "eventCollaboration/e1/a.b", "1", false, 400},
        RefusalCase{"patchNotObject", "PATCH", "eventCollaboration/e1", "[1]", false, 400},
        RefusalCase{"badJson", "PUT", "eventCollaboration/e1/state", "{", false, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RealtimeDataFolderTest, TreeSurvivesARestart) {
    platform::ScopedTempFolder folder("devcloud-realtime");
    const auto data = folder.path() / "data";
    std::string uid;
    {
        // The inner scope destroys the first cloud before the second opens the same folder, so the
        // value read later must have come from disk. The uid is copied out because its account
        // goes with the cloud.
        TestCloud::Options options;
        options.dataDir = data;
        TestCloud first(options);
        uid = first.account().uid;
        first.writeRealtime("eventCollaboration/e1", {{"ownerUid", uid}, {"protocolVersion", 1}});
    }
    TestCloud::Options again;
    again.dataDir = data;
    again.email = "";
    TestCloud second(again);
    EXPECT_EQ(second.realtimeValue("eventCollaboration/e1/ownerUid"), uid);
}

} // namespace
} // namespace devcloud
