// Co-editing against devcloud's realtime database: two editors of one event, each with its own
// service, HTTP client and hand-set clock.

#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/event_collaboration_service.h"
#include "testing/closed_port.h"
#include "testing/endless_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <map>

// AddressSanitizer keeps freed blocks in a quarantine of 256 MiB, so the peak resident memory
// of a run that reads much and holds little would measure what it let go: the tests of how much
// the booth holds keep the quarantine small.
extern "C" const char* __asan_default_options() {
    // AddressSanitizer's runtime finds this function by its unmangled name and calls it while
    // starting up, before main, so it needs C linkage and must return a plain literal that depends
    // on nothing set up later.
    return "quarantine_size_mb=4";
}

namespace mivo::cloud {
namespace {

using design::Json;
using mivo::testing::closedPort;
using namespace std::chrono;
using testsupport::qs;
using testsupport::runTask;

// Both constants are the same instant and have to change together: the clocks start at the first,
// and the expected stamps are worked out from the second. A clock moved on by 5 ms, for example,
// must give an updatedAt of kStartMs + 5.
constexpr auto kStart = support::Clock::TimePoint(milliseconds(1'760'000'000'000));
constexpr std::int64_t kStartMs = 1'760'000'000'000;

Json parse(const char* text) {
    return design::json::parse(text);
}

// One editor: its service and what the service told it.
struct Editor {
    // make() hands this same clock to the service, so advancing it in a test moves the time the
    // service reads. Each editor has its own, which lets a test tell whose clock stamped a value.
    std::shared_ptr<support::ManualClock> clock = std::make_shared<support::ManualClock>(kStart);
    // Filled by the service's onState callback; each entry is the whole envelope with owner,
    // version and state, not just the part that changed.
    std::vector<Json> states;
    std::vector<QString> errors;
    // Declared last so that it is destroyed first: its callbacks push into the two vectors above,
    // which must still exist while the service shuts down.
    std::unique_ptr<EventCollaborationService> service;

    const Json& data() const { return service->data(); }
    // The envelope at state -> parts, or null.
    Json leaf(std::initializer_list<const char*> parts) const {
        // The pointer walks down the service's own copy, and only the node it ends on is copied
        // out, so the result stays as it was when later events change the data.
        const Json* node = &data();
        for (const char* part : {"state"}) {
            node = design::json::present(*node, part);
            if (!node) {
                // The nullptr becomes a JSON null, not a pointer. Callers can therefore compare or
                // index the result before the data has arrived: leaf({"marker"})["value"] on a
                // missing marker is null, which simply does not match yet, so a waitFor goes on
                // waiting.
                return nullptr;
            }
        }
        for (const char* part : parts) {
            // A scalar met halfway counts as missing. With later set to 1, leaf({"later"}) is 1
            // but leaf({"later", "v"}) is null.
            node = node->is_object() ? design::json::present(*node, part) : nullptr;
            if (!node) {
                return nullptr;
            }
        }
        return *node;
    }
};

// Both editors begin without a service; a test gives them one with make() and only then starts it,
// so it can prepare the database, the token or the answers in between.
class EventCollaborationTest : public testsupport::CloudTest {
  protected:
    void TearDown() override {
        // Whatever went wrong, no error text ever showed the token.
        for (const Editor* editor : {&a_, &b_}) {
            // This runs after a failed test too. It covers a_ and b_ only, not the editors a test
            // declares for itself.
            for (const QString& error : editor->errors) {
                EXPECT_FALSE(error.contains(qs(cloud_.account().idToken))) << error.toStdString();
            }
        }
    }

    // Builds the service without starting it. An empty ownerUid or realtimeUrl selects the
    // fixture's account or devcloud's own database. A second call for the same editor replaces its
    // service but keeps the states and errors gathered so far.
    void make(Editor& editor, const QString& actorId, QString ownerUid = {},
              QString realtimeUrl = {}) {
        EventCollaborationService::Config config;
        config.realtimeUrl = realtimeUrl.isEmpty() ? qs(cloud_.realtimeUrl()) : realtimeUrl;
        // The event is fixed because the request filter, the stream signals and the direct
        // database writes in these tests all name e1.
        config.eventId = QStringLiteral("e1");
        config.ownerUid = ownerUid.isEmpty() ? qs(uid()) : ownerUid;
        config.actorId = actorId;
        config.idToken = currentToken();
        // Both callbacks hold a reference to the editor, so an editor must stay where it is for as
        // long as its service lives.
        config.onState = [&editor](const Json& state) { editor.states.push_back(state); };
        config.onError = [&editor](const QString& error) { editor.errors.push_back(error); };
        config.clock = editor.clock;
        editor.service = std::make_unique<EventCollaborationService>(std::move(config));
    }
    // The order matters: a_ finds no node and creates it from kInitial, and b_ then finds that
    // node, so the state given to b_ is dropped. Each start runs to its end before the next step.
    void startBoth() {
        make(a_, QStringLiteral("booth-a"));
        make(b_, QStringLiteral("booth-b"));
        runTask(a_.service->start(kInitial));
        runTask(b_.service->start(parse(R"({"ignored":true})")));
    }

    // Reads the request journal anew at each call, so a test that wants only later requests clears
    // the journal first.
    std::vector<Json> realtimeRequests(const std::string& method) {
        std::vector<Json> found;
        for (const Json& entry : requestsTo("/rtdb/eventCollaboration/e1")) {
            if (entry["method"] == method) {
                found.push_back(entry);
            }
        }
        return found;
    }
    // The load of the node and the stream are both GETs on the same path; only the Accept header
    // tells them apart. Refused openings count as well, since what is counted is requests, not
    // streams that are open now.
    int streamOpenings() {
        int count = 0;
        for (const Json& entry : realtimeRequests("GET")) {
            const Json& headers = entry["headers"];
            for (const auto& [name, value] : headers.items()) {
                // HTTP header names have no fixed case, so the name is compared without regard to
                // it.
                if (QString::fromStdString(name).compare(QLatin1String("accept"),
                                                         Qt::CaseInsensitive) == 0 &&
                    value.get<std::string>().find("text/event-stream") != std::string::npos) {
                    ++count;
                }
            }
        }
        return count;
    }

    static bool waitFor(const std::function<bool()>& condition) {
        // qWaitFor keeps the event loop turning while it polls, which is what lets stream data and
        // the reopening timer reach the service. It gives up after 20 s, well above the 1.5 s
        // delay before a reopening.
        return QTest::qWaitFor(condition, 20000);
    }

    // The updatedAt of 1 cannot be confused with a stamp from the clocks, which start at kStartMs.
    const Json kInitial = parse(R"({"details":{"eventName":{"value":"Draft","actorId":"booth-a",
                                   "updatedAt":1}}})");
    Editor a_;
    Editor b_;
};

TEST_F(EventCollaborationTest, StartCreatesAMissingNodeAndLoadsAnExistingOne) {
    make(a_, QStringLiteral("booth-a"));
    runTask(a_.service->start(kInitial));
    // start() does not store the given state bare: it wraps it with the owner and the protocol
    // version, and the same envelope must appear in the request, in the database and in the first
    // report.
    const Json created = {{"ownerUid", uid()}, {"protocolVersion", 1}, {"state", kInitial}};
    ASSERT_EQ(realtimeRequests("PUT").size(), 1u);
    EXPECT_EQ(design::json::parse(realtimeRequests("PUT")[0]["body"].get<std::string>()), created);
    EXPECT_EQ(cloud_.realtimeValue("eventCollaboration/e1"), created);
    ASSERT_FALSE(a_.states.empty());
    // Only the first report is looked at, because the stream's own first put can add another at
    // any moment.
    EXPECT_EQ(a_.states.front(), created);

    // Without this the PUT made by a_ would still be in the journal and would be taken for one by
    // b_.
    cloud_.clearJournal();
    make(b_, QStringLiteral("booth-b"));
    runTask(b_.service->start(parse(R"({"other":{"value":1}})")));
    EXPECT_TRUE(realtimeRequests("PUT").empty()) << "an existing node is not written";
    ASSERT_FALSE(b_.states.empty());
    EXPECT_EQ(b_.states.front(), created);
    EXPECT_TRUE(a_.errors.empty() && b_.errors.empty());
}

TEST_F(EventCollaborationTest, APublishReachesBothEditorsWithItsActor) {
    startBoth();
    // Only the writer's clock moves. A stamp of kStartMs + 5 in the copy of b_, whose clock still
    // stands at kStartMs, shows that the time comes with the value and is not set on arrival.
    a_.clock->advance(milliseconds(5));
    runTask(a_.service->publish(QStringLiteral("details/eventName"), QStringLiteral("Gala")));
    const Json expected = {{"value", "Gala"}, {"actorId", "booth-a"}, {"updatedAt", kStartMs + 5}};
    // The writer is waited for like the reader, so the test does not depend on when its own copy
    // takes in the change.
    for (Editor* editor : {&a_, &b_}) {
        EXPECT_TRUE(waitFor([&] {
            return editor->leaf({"details", "eventName"}) == expected;
        })) << editor->data().dump();
    }
    EXPECT_TRUE(a_.errors.empty() && b_.errors.empty());
}

// devcloud echoes a multi-path update as one patch at the stream's root with its slash keys.
TEST_F(EventCollaborationTest, APublishManyLandsNestedWhereItWasWritten) {
    startBoth();
    b_.clock->advance(milliseconds(9));
    // The layout is a JSON string that happens to hold JSON text, and must come back as that
    // string, not as an object. The second key is a path: its value belongs under config, then
    // copies.
    runTask(b_.service->publishMany({{QStringLiteral("layout"), Json("{\"sheets\":[]}")},
                                     {QStringLiteral("config/copies"), Json(2)}}));
    for (Editor* editor : {&a_, &b_}) {
        EXPECT_TRUE(waitFor([&] {
            return editor->leaf({"config", "copies"}) ==
                   Json{{"value", 2}, {"actorId", "booth-b"}, {"updatedAt", kStartMs + 9}};
        })) << editor->data().dump();
        // Both values came from one update, so once copies has arrived the layout must be there
        // too, and no second wait is needed.
        EXPECT_EQ(editor->leaf({"layout"})["value"], "{\"sheets\":[]}");
        EXPECT_EQ(editor->leaf({"layout"})["updatedAt"], kStartMs + 9);
        EXPECT_EQ(editor->data(), cloud_.realtimeValue("eventCollaboration/e1"))
            << "the local copy is the stored node";
    }
    // The slash key must have been split into levels. A member literally named config/copies would
    // mean the patch was merged key by key without reading the paths.
    EXPECT_FALSE(a_.data()["state"].contains("config/copies"));
}

TEST_F(EventCollaborationTest, ALeaseHeldByOneIsSeenByTheOtherUntilItExpires) {
    startBoth();
    EXPECT_FALSE(b_.service->leaseHeldByOther(QStringLiteral("layout")));
    // The expiry is worked out on the holder's clock: 100 + 2200 puts it at 2300 ms after kStart,
    // while the clock of b_ still stands at 0.
    a_.clock->advance(milliseconds(100));
    runTask(a_.service->holdLease(QStringLiteral("layout")));
    ASSERT_TRUE(waitFor([&] { return b_.service->leaseHeldByOther(QStringLiteral("layout")); }));
    EXPECT_EQ(b_.data()["leases"]["layout"],
              (Json{{"actorId", "booth-a"}, {"expiresAt", kStartMs + 100 + 2200}}));
    // The lease has to be in the copy of a_ before the next check, or the answer would be false
    // merely because nothing had arrived.
    ASSERT_TRUE(waitFor([&] { return a_.data().contains("leases"); }));
    EXPECT_FALSE(a_.service->leaseHeldByOther(QStringLiteral("layout"))) << "its own lease";
    EXPECT_FALSE(b_.service->leaseHeldByOther(QStringLiteral("screen")));

    // This brings b_ to 2299 ms, one before the expiry, so the lease still holds. The next
    // millisecond makes the two equal, and an expiry equal to now is already over.
    b_.clock->advance(milliseconds(100 + 2199));
    EXPECT_TRUE(b_.service->leaseHeldByOther(QStringLiteral("layout")));
    b_.clock->advance(milliseconds(1));
    EXPECT_FALSE(b_.service->leaseHeldByOther(QStringLiteral("layout")))
        << "a lease that expires now no longer holds";

    // Renewed, it holds again for another 2200 ms.
    a_.clock->set(b_.clock->now());
    runTask(a_.service->holdLease(QStringLiteral("layout")));
    ASSERT_TRUE(waitFor([&] { return b_.service->leaseHeldByOther(QStringLiteral("layout")); }));

    // A lease without an expiry holds for nobody.
    cloud_.writeRealtime("eventCollaboration/e1/leases/screen", {{"actorId", "web"}});
    // Waits for the lease itself to arrive, so that the false below comes from the missing expiry
    // and not from a missing lease.
    ASSERT_TRUE(waitFor([&] { return b_.data()["leases"].contains("screen"); }));
    EXPECT_FALSE(b_.service->leaseHeldByOther(QStringLiteral("screen")));
}

// Every way a stream ends is followed, 1.5 s later, by a new stream that sees later writes.
TEST_F(EventCollaborationTest, TheStreamIsOpenedAgainAfterItEnds) {
    make(a_, QStringLiteral("booth-a"));
    runTask(a_.service->start(kInitial));
    // The stream that start() opened is the first.
    int expectedOpenings = 1;
    for (const char* signal : {"close", "cancel", "auth_revoked"}) {
        SCOPED_TRACE(signal);
        // The result is the number of streams the signal reached. Exactly 1 also shows that the
        // round before left no second stream behind.
        ASSERT_EQ(cloud_.signalStreams(signal, "e1"), 1);
        ++expectedOpenings;
        ASSERT_TRUE(waitFor([&] { return streamOpenings() == expectedOpenings; }));
        // A request in the journal does not yet mean an open stream, so both are waited for before
        // the write; the marker then has to come through the new stream.
        ASSERT_TRUE(waitFor([&] { return cloud_.openStreams() == 1; }));
        // The marker takes the name of the signal, so a value left by an earlier round cannot
        // satisfy this one.
        cloud_.writeRealtime("eventCollaboration/e1/state/marker", {{"value", signal}});
        EXPECT_TRUE(waitFor([&] { return a_.leaf({"marker"})["value"] == signal; }));
    }
    // The streamed text is evaluated only if the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(a_.errors.empty()) << "an end, a cancel and a revoked token are no errors: "
                                   << a_.errors.front().toStdString();
}

TEST_F(EventCollaborationTest, AFailedReopeningIsReportedAndRetriedUntilClosed) {
    make(a_, QStringLiteral("booth-a"));
    runTask(a_.service->start(kInitial));
    // Set before the stream is closed, so that the reopening is the request it meets.
    cloud_.failNext("GET", "/rtdb/eventCollaboration/e1", 503, "{\"error\":\"down\"}");
    ASSERT_EQ(cloud_.signalStreams("close", "e1"), 1);
    ASSERT_TRUE(waitFor([&] { return !a_.errors.empty(); }));
    EXPECT_EQ(a_.errors.front(), QStringLiteral("Realtime stream HTTP 503."));
    // Three openings: the one from start(), the one answered with 503, and the retry that
    // succeeds.
    ASSERT_TRUE(waitFor([&] { return streamOpenings() == 3; })) << "retried after the failure";
    cloud_.writeRealtime("eventCollaboration/e1/state/marker", {{"value", "back"}});
    EXPECT_TRUE(waitFor([&] { return a_.leaf({"marker"})["value"] == "back"; }));

    // Closed with a reopening pending, it stays closed.
    cloud_.failNext("GET", "/rtdb/eventCollaboration/e1", 503, "{\"error\":\"down\"}");
    ASSERT_EQ(cloud_.signalStreams("close", "e1"), 1);
    // The second error marks the moment when the fourth opening has failed and the next one is due
    // but not yet sent; close() has to fall into that gap.
    ASSERT_TRUE(waitFor([&] { return a_.errors.size() == 2; }));
    a_.service->close();
    // Twice the delay is long enough for a reopening that close() had not cancelled to show up as
    // a fifth opening.
    QTest::qWait(int(kCollaborationReconnectDelay.count()) * 2);
    EXPECT_EQ(streamOpenings(), 4);
    EXPECT_EQ(cloud_.openStreams(), 0);
}

// Event data that is no JSON is reported, and the stream reads on.
TEST_F(EventCollaborationTest, EventDataThatIsNoJsonIsReportedAndTheStreamReadsOn) {
    make(a_, QStringLiteral("booth-a"));
    runTask(a_.service->start(kInitial));
    // The injected answer serves the next stream in place of devcloud. A blank line ends each
    // event, so the cut-off JSON of the first spoils only that one, and the second is complete.
    cloud_.inject({{"method", "GET"},
                   {"targetContains", "/rtdb/eventCollaboration/e1"},
                   {"status", 200},
                   {"body", "event: put\ndata: {\"path\n\n"
                            "event: put\ndata: {\"path\":\"/state/later\",\"data\":1}\n\n"},
                   {"contentType", "text/event-stream"}});
    ASSERT_EQ(cloud_.signalStreams("close", "e1"), 1);
    ASSERT_TRUE(waitFor([&] { return !a_.errors.empty(); }));
    // This value exists only in the injected body and was never written to the database, so it can
    // have come only from the second event.
    ASSERT_TRUE(waitFor([&] { return a_.leaf({"later"}) == 1; }))
        << "the event after the broken one was applied";
    EXPECT_EQ(a_.errors.size(), 1u) << a_.errors.back().toStdString();
    // The injected body ends, and the stream after it is devcloud's own again.
    ASSERT_TRUE(waitFor([&] { return streamOpenings() == 3 && cloud_.openStreams() == 1; }));
    EXPECT_EQ(a_.errors.size(), 1u) << "the end of a body is no error";
}

// A server that answers the node's load with a node of the account and every stream with a
// body that is not UTF-8, counting the streams asked for.
class NotUtf8Server {
  public:
    explicit NotUtf8Server(std::string node) : node_(std::move(node)) {
        // No port is given, so the system picks a free one and url() has to ask for it.
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // peek() leaves the bytes in the socket. A head that arrives in pieces is
                    // therefore seen whole at a later readyRead, and is only taken out once the
                    // blank line that ends it is there.
                    const QByteArray head = socket->peek(65536);
                    if (!head.contains("\r\n\r\n")) {
                        return;
                    }
                    socket->readAll();
                    const bool stream = head.toLower().contains("accept: text/event-stream");
                    streams_ += stream ? 1 : 0;
                    // The byte 0xFF occurs nowhere in valid UTF-8, so the text cannot be decoded
                    // however the event is framed.
                    const QByteArray body = stream ? QByteArray("event: put\ndata: \"\xff\"\n\n")
                                                   : QByteArray::fromStdString(node_);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " +
                                  QByteArray(stream ? "text/event-stream" : "application/json") +
                                  "\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Qt closes the socket only after the pending bytes are written, so the body
                    // arrives complete and the stream then ends.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/rtdb").arg(server_.serverPort());
    }
    int streams() const { return streams_; }

  private:
    std::string node_;
    QTcpServer server_;
    int streams_ = 0;
};

TEST_F(EventCollaborationTest, AStreamThatIsNotUtf8IsReportedAndOpenedAgain) {
    // The node carries the right owner and version, so start() accepts it and the failure can come
    // only from the stream. It has no state, which is allowed.
    NotUtf8Server server(Json{{"ownerUid", uid()}, {"protocolVersion", 1}}.dump());
    make(a_, QStringLiteral("booth-a"), {}, server.url());
    runTask(a_.service->start(kInitial));
    ASSERT_TRUE(waitFor([&] { return !a_.errors.empty(); }));
    EXPECT_TRUE(a_.errors.front().contains(QLatin1String("UTF-8")))
        << a_.errors.front().toStdString();
    // At least two, not exactly two: every stream from this server fails, so the service may have
    // gone on opening more while the test waited.
    ASSERT_TRUE(waitFor([&] { return server.streams() >= 2; })) << "opened again";
    // The one state is the report from start().
    EXPECT_EQ(a_.states.size(), 1u) << "nothing of the broken streams was applied";
    a_.service->close();
}

// Data nested far past the database's 32 key levels is refused before anything is copied: it is
// reported, the copy keeps what it had, and the stream reads on.
TEST_F(EventCollaborationTest, DataNestedTooDeeplyIsReportedAndTheCopyKeepsItsState) {
    make(a_, QStringLiteral("booth-a"));
    runTask(a_.service->start(kInitial));
    // 200000 brackets deep: copying or freeing such a value by recursion could exhaust the stack,
    // so it has to be refused while it is still text.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    std::string manyKeys;
    // Thirty keys alone stay under the 32 levels. Placed at /state/a/b/c, which has four of its
    // own, they reach 34, so this is refused only if the path is counted too.
    for (int level = 0; level < 30; ++level) {
        manyKeys += "{\"k\":";
    }
    manyKeys += "1" + std::string(30, '}');
    // Twenty nested arrays under a single key are within bounds and show that moderate nesting
    // still passes.
    const std::string shallowEnough = "{\"v\":" + std::string(20, '[') + std::string(20, ']') + "}";
    cloud_.inject(
        {{"method", "GET"},
         {"targetContains", "/rtdb/eventCollaboration/e1"},
         {"status", 200},
         {"body", "event: put\ndata: {\"path\":\"/state/details\",\"data\":" + deep +
                      "}\n\nevent: put\ndata: {\"path\":\"/state/a/b/c\",\"data\":" + manyKeys +
                      "}\n\nevent: put\ndata: {\"path\":\"/state/later\",\"data\":" +
                      shallowEnough + "}\n\n"},
         {"contentType", "text/event-stream"}});
    ASSERT_EQ(cloud_.signalStreams("close", "e1"), 1);
    // The events are handled in order, so once the last one is visible both refusals have been
    // made and the error count is final.
    ASSERT_TRUE(waitFor([&] {
        return a_.leaf({"later", "v"}).is_array();
    })) << "the event after the deep ones was applied";
    ASSERT_EQ(a_.errors.size(), 2u) << "the deep text and the many keys";
    for (const QString& error : a_.errors) {
        EXPECT_TRUE(error.contains(QLatin1String("nests"))) << error.toStdString();
    }
    // The first deep event was aimed at details, the parent of this value, and would have replaced
    // it.
    EXPECT_EQ(a_.leaf({"details", "eventName", "value"}), "Draft") << "the copy kept its state";
    a_.service->close();
}

// A stream that sends one endless line, or one event of endless data lines, fails at the
// parser's limit as a format error, and the service opens it again; the booth holds no more
// than a small multiple of the limit meanwhile.
TEST_F(EventCollaborationTest, AnEndlessLineOrEventFailsAtItsLimitAndTheStreamIsOpenedAgain) {
    // start follows the answer's head once, and piece is then repeated without end; error is the
    // part of the message that tells the two limits apart.
    struct Case {
        const char* name;
        std::string start;
        std::string piece;
        const char* error;
    };
    const std::string node = Json{{"ownerUid", uid()}, {"protocolVersion", 1}}.dump();
    for (const Case& c :
         {Case{"line", "event: put\ndata: ", std::string(64 << 10, 'x'), "line longer than"},
          Case{"event", "event: put\n", "data: " + std::string(1000, 'x') + "\n",
               "event larger than"}}) {
        SCOPED_TRACE(c.name);
        Editor editor;
        mivo::testing::EndlessHttpServer server(
            [&](const std::string& request) {
                // The load of the node must succeed before there is a stream at all. An empty
                // answer passes the request on to the endless one.
                const bool stream = QByteArray::fromStdString(request).toLower().contains(
                    "accept: text/event-stream");
                return stream ? std::string()
                              : mivo::testing::EndlessHttpServer::plainAnswer(node,
                                                                              "application/json");
            },
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n" +
                c.start,
            c.piece, std::size_t(300) << 20);
        make(editor, QStringLiteral("booth-a"), {}, server.url() + QStringLiteral("/rtdb"));
        // Taken after the setup and right before the start, so the growth measured is that of
        // loading and streaming.
        const mivo::testing::PeakResidentMemory peak;
        runTask(editor.service->start(kInitial));
        ASSERT_TRUE(waitFor([&] { return !editor.errors.empty(); }));
        const long long growth = peak.growth();
        // Both figures are read straight after the first error, before the reopened stream can add
        // its own bytes.
        const std::size_t sent = server.endlessBytesSent();
        std::printf("stream %s: %zu bytes sent, peak grew by %lld KiB\n", c.name, sent,
                    growth / 1024);
        EXPECT_TRUE(editor.errors.front().contains(QLatin1String(c.error)))
            << editor.errors.front().toStdString();
        // 8 MiB. The server counts what it has sent, including bytes still in socket buffers,
        // hence the 32 MiB of room: 40 MiB in all. The memory may grow by less than 4 x 8 = 32
        // MiB.
        constexpr std::size_t kLimit = 8u << 20;
        EXPECT_LT(sent, kLimit + (32u << 20)) << "the booth stopped reading at the limit";
        EXPECT_LT(growth, 4 * (long long)kLimit);
        ASSERT_TRUE(waitFor([&] { return server.endlessAnswers() >= 2; })) << "opened again";
        editor.service->close();
    }
}

TEST_F(EventCollaborationTest, AKeepAliveChangesNothing) {
    make(a_, QStringLiteral("booth-a"));
    runTask(a_.service->start(kInitial));
    // Both reports must be in before the count is used as a baseline, or a late first put would
    // look like a report caused by the keep-alive.
    ASSERT_TRUE(waitFor([&] { return a_.states.size() == 2; })) << "the start and the first put";
    ASSERT_EQ(cloud_.signalStreams("keep-alive", "e1"), 1);
    // The write follows the keep-alive on the same stream, so once the marker is visible the
    // keep-alive has been dealt with as well, and no fixed pause is needed.
    cloud_.writeRealtime("eventCollaboration/e1/state/marker", {{"value", 1}});
    ASSERT_TRUE(waitFor([&] { return !a_.leaf({"marker"}).is_null(); }));
    EXPECT_EQ(a_.states.size(), 3u) << "only the write was reported";
    EXPECT_TRUE(a_.errors.empty());
}

// A node of another account is reported and never written to, whether found at the start or
// arriving through the stream.
TEST_F(EventCollaborationTest, ANodeOfAnotherAccountIsReportedAndNeverWritten) {
    struct Case {
        const char* name;
        bool atStart;
    };
    for (const Case& c : {Case{"found at the start", true}, Case{"arriving later", false}}) {
        SCOPED_TRACE(c.name);
        Editor editor;
        // The owner is the number 42, not a text, so it can equal no account id; an owner of the
        // wrong type counts as foreign.
        const Json foreign = {
            {"ownerUid", 42}, {"protocolVersion", 1}, {"state", {{"a", {{"value", 1}}}}}};
        if (c.atStart) {
            cloud_.writeRealtime("eventCollaboration/e1", foreign);
        }
        make(editor, QStringLiteral("booth-a"));
        runTask(editor.service->start(kInitial));
        if (!c.atStart) {
            // Here start() found nothing and created a node of its own, so it is the later write
            // through the stream that turns the owner foreign.
            EXPECT_TRUE(editor.errors.empty());
            cloud_.writeRealtime("eventCollaboration/e1", foreign);
        }
        ASSERT_TRUE(waitFor([&] { return !editor.errors.empty(); }));
        EXPECT_TRUE(editor.errors.front().contains(QLatin1String("another account")))
            << editor.errors.front().toStdString();
        // In the second case start() has itself sent a PUT, which must not count against the
        // refused writes below.
        cloud_.clearJournal();
        EXPECT_THROW(
            runTask(editor.service->publish(QStringLiteral("layout"), QStringLiteral("{}"))),
            design::StateError);
        EXPECT_THROW(runTask(editor.service->publishMany({{QStringLiteral("screen"), Json(1)}})),
                     design::StateError);
        EXPECT_THROW(runTask(editor.service->holdLease(QStringLiteral("layout"))),
                     design::StateError);
        EXPECT_TRUE(realtimeRequests("PUT").empty());
        EXPECT_TRUE(realtimeRequests("PATCH").empty());
        EXPECT_EQ(cloud_.realtimeValue("eventCollaboration/e1"), foreign);
        // The refused calls throw to their caller and do not report again through onError.
        EXPECT_EQ(editor.errors.size(), 1u) << "reported once";
        // The service goes first, so it does not see the node vanish. Writing null removes the
        // node, which gives the next case an empty place to start from.
        editor.service.reset();
        cloud_.writeRealtime("eventCollaboration/e1", nullptr);
    }
}

TEST_F(EventCollaborationTest, WithoutATokenNothingIsSent) {
    tokens_->current = QString();
    make(a_, QStringLiteral("booth-a"));
    try {
        runTask(a_.service->start(kInitial));
        // Reached only if start() returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "started without a token";
    } catch (const design::StateError& error) {
        EXPECT_STREQ(error.what(), "No Firebase token available for realtime sync.");
    }
    // The whole database prefix is checked, so not even the load of the node may have gone out.
    EXPECT_TRUE(requestsTo("/rtdb/").empty());
}

TEST_F(EventCollaborationTest, NoErrorTextCarriesTheToken) {
    const std::string token = cloud_.account().idToken;
    // In an address the token may appear percent-encoded, and a search for the plain form would
    // miss that one, so both are looked for.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(qs(token)));
    // The required part keeps the check honest: an empty or fully blanked message would also be
    // free of the token, but would tell the operator nothing.
    const auto expectClean = [&](const std::string& text, const char* mustContain) {
        EXPECT_EQ(text.find(token), std::string::npos) << text;
        EXPECT_EQ(text.find(encoded.toStdString()), std::string::npos) << text;
        EXPECT_NE(text.find(mustContain), std::string::npos) << text;
    };

    // A failure answer that quotes the address it was sent to.
    startBoth();
    // The answer quotes the token twice, once as the auth parameter of an address and once bare in
    // brackets. Removing only the parameter would leave the second.
    cloud_.failNext("PUT", "/rtdb/eventCollaboration/e1/state", 400,
                    "{\"error\":\"bad write to /rtdb/eventCollaboration/e1/state/x.json?auth=" +
                        token + " (" + token + ")\"}");
    try {
        runTask(a_.service->publish(QStringLiteral("x"), QStringLiteral("y")));
        ADD_FAILURE() << "no failure";
    } catch (const RealtimeSyncError& error) {
        EXPECT_EQ(error.status(), 400);
        expectClean(error.what(), "Realtime sync HTTP 400: ");
        // The body is kept apart from the message and has to be cleaned as well, while the useful
        // words in it survive.
        expectClean(error.body().toStdString(), "bad write");
    }

    // A refused connection, at the start and while reopening the stream.
    Editor offline;
    // Nothing listens on this port, so the failure comes from the HTTP client, whose message names
    // the address. The path must remain readable.
    make(offline, QStringLiteral("booth-c"), {},
         QStringLiteral("http://127.0.0.1:%1/rtdb").arg(closedPort()));
    try {
        runTask(offline.service->start(kInitial));
        ADD_FAILURE() << "no failure";
    } catch (const HttpClientError& error) {
        expectClean(error.what(), "/rtdb/eventCollaboration/e1.json");
    }
    cloud_.failNext("GET", "/rtdb/eventCollaboration/e1", 401, "{\"error\":\"" + token + "\"}");
    // Two streams are closed, those of a_ and b_; the offline editor never got one. Only one of
    // the two reopenings meets the prepared 401, and either may be first, so the wait accepts an
    // error from either.
    ASSERT_EQ(cloud_.signalStreams("close", "e1"), 2);
    ASSERT_TRUE(waitFor([&] { return !a_.errors.empty() || !b_.errors.empty(); }));
    for (const Editor* editor : {&a_, &b_}) {
        for (const QString& error : editor->errors) {
            expectClean(error.toStdString(), "Realtime stream HTTP 401.");
        }
    }
}

TEST(EventCollaborationActorTest, TheBoothIdIsTheActorAndTheHostNameStandsInForIt) {
    EXPECT_EQ(EventCollaborationService::actorIdForBooth(QStringLiteral("booth_1")),
              QStringLiteral("booth_1"));
    // The host name differs from machine to machine, so only the prefix can be checked.
    EXPECT_TRUE(EventCollaborationService::actorIdForBooth({}).startsWith(QLatin1String("booth-")));
}

} // namespace
} // namespace mivo::cloud
