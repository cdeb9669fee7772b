// devcloud under hostile requests, the program itself on loopback:
// - CallsWhileStreamsAreHeld: one account tries to hold 70 realtime streams open (devcloud keeps
//   as many as it allows and refuses the rest); each iteration is another account's sign-in and
//   document read, which must stay well under a second.
// - OversizedBody: a chunked and a declared-length body of 200 MiB against the 128 MiB limit;
//   "growth_MiB" is how much devcloud's peak memory grew while refusing them.
#include "devcloud/devcloud_process.h"
#include "devcloud/endless_body.h"
#include "devcloud/event_stream_client.h"
#include "devcloud/settings.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Requests take their key, project and bucket from these defaults, so they fit only a devcloud
// running with the same values.
const devcloud::Settings kDefaults;

// Throws on a missing answer or any status but 200, so callers can read fields of the result
// without checking it.
Json post(httplib::Client& client, const std::string& path, const Json& body,
          const httplib::Headers& headers = {}) {
    const auto result = client.Post(path, headers, body.dump(), "application/json");
    if (!result || result->status != 200) {
        throw std::runtime_error("devcloud refused " + path);
    }
    return Json::parse(result->body);
}

// Sign-up and sign-in share one password, which lets an account made in the setup sign in again
// later.
Json session(httplib::Client& client, const std::string& method, const std::string& email) {
    return post(client, "/v1/accounts:" + method + "?key=" + kDefaults.apiKey,
                {{"email", email}, {"password", "bench-secret"}});
}

// The peak resident memory of a process, in bytes.
double peakMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The kernel writes this line in kB. Dropping the six characters of the label leaves
            // blanks, which stod skips, and it stops at the unit: "VmHWM: 20480 kB" gives 20480 *
            // 1024 = 20971520 bytes.
            return std::stod(line.substr(6)) * 1024;
        }
    }
    return 0;
}

void CallsWhileStreamsAreHeld(benchmark::State& state) {
    devcloud::DevCloudProcess cloud({});
    httplib::Client client(cloud.baseUrl());
    const Json holder = session(client, "signUp", "holder@example.test");
    session(client, "signUp", "caller@example.test");
    const std::string uid = holder["localId"];
    const std::string token = holder["idToken"];
    const std::string node = "/rtdb/eventCollaboration/e1.json?auth=" + token;
    client.Put(node, Json{{"ownerUid", uid}, {"protocolVersion", 1}}.dump(), "application/json");
    // Owns the streams until the function returns, so they outlive the timed loop, and they are
    // destroyed before the cloud they connect to.
    std::vector<std::unique_ptr<devcloud::testhttp::EventStreamClient>> streams;
    for (int i = 0; i < 70; ++i) {
        streams.push_back(
            std::make_unique<devcloud::testhttp::EventStreamClient>(cloud.baseUrl(), node));
    }
    int held = 0;
    for (auto& stream : streams) {
        // A stream counts as held only if it delivers a first event.
        held += stream->next() ? 1 : 0;
    }
    const std::string documents =
        "/v1/projects/" + kDefaults.projectId + "/databases/(default)/documents/users/";
    for (auto _ : state) {
        // A new client per iteration makes the connection set-up part of the measured time.
        httplib::Client fresh(cloud.baseUrl());
        const Json caller = session(fresh, "signInWithPassword", "caller@example.test");
        const auto read =
            fresh.Get(documents + caller["localId"].get<std::string>(),
                      {{"Authorization", "Bearer " + caller["idToken"].get<std::string>()}});
        if (!read) {
            state.SkipWithError("the document read got no answer");
            break;
        }
    }
    state.counters["streams_held"] = held;
}
// The work happens in another process, so this thread's CPU time would miss most of it.
BENCHMARK(CallsWhileStreamsAreHeld)->Unit(benchmark::kMillisecond)->UseRealTime();

void OversizedBody(benchmark::State& state) {
    constexpr std::size_t kBody = std::size_t(200) << 20;
    devcloud::DevCloudProcess cloud({});
    httplib::Client client(cloud.baseUrl());
    const Json owner = session(client, "signUp", "owner@example.test");
    // The slashes of the object name are escaped as %2F because it travels as a query value.
    const std::string upload = "/v0/b/" + kDefaults.bucket +
                               "/o?uploadType=media&name=event-assets%2F" +
                               owner["localId"].get<std::string>() + "%2Fe1%2Fbig.zip";
    // Ends without the blank line that closes the headers, so that the chunked request can still
    // append its own framing header.
    const std::string head = "POST " + upload + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                             "Authorization: Bearer " + owner["idToken"].get<std::string>() +
                             "\r\nContent-Type: application/zip\r\n";
    const std::string chunk(64 * 1024, 'x');
    // Read after the sign-up, so start-up memory is left out. The peak never falls, so the final
    // difference covers the whole run, not one iteration.
    const double before = peakMemory(cloud.pid());
    for (auto _ : state) {
        const auto chunked = devcloud::testhttp::sendEndless(
            cloud.baseUrl(), head + "Transfer-Encoding: chunked\r\n\r\n", "", kBody);
        const auto declared = client.Post(
            upload, {{"Authorization", "Bearer " + owner["idToken"].get<std::string>()}}, kBody,
            [&](std::size_t, std::size_t length, httplib::DataSink& sink) {
                // The client calls this repeatedly with the length still to send. One 64 KiB
                // buffer serves every call, 3200 of them for a full 200 MiB, so the bench never
                // holds the body itself.
                return sink.write(chunk.data(), std::min(length, chunk.size()));
            },
            "application/zip");
        if (chunked.status != 413 || !declared || declared->status != 413) {
            state.SkipWithError("an oversized body was not refused with 413");
            break;
        }
    }
    state.counters["limit_MiB"] = double(kDefaults.maxRequestBytes >> 20);
    state.counters["growth_MiB"] = (peakMemory(cloud.pid()) - before) / (1 << 20);
}
BENCHMARK(OversizedBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
