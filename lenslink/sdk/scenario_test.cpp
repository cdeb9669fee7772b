/*
 * Checks how scenario JSON becomes a Scenario and which input is refused with ScenarioError. The
 * first test parses one document that gives some keys and omits others, so it covers both reading
 * and defaults; the second feeds the parser a table of bad documents one at a time.
 */
#include "lenslink/sdk/scenario.h"

#include <gtest/gtest.h>

namespace lenslink::sdk {
namespace {

TEST(Scenario, ReadsStepsCodesAndResults) {
    const auto scenario = parseScenario(R"({
        "timeScale": 0.5,
        "cameras": [{"model": "ILCE-7M4"}, null, {"model": null, "connection": "Network"}],
        "results": {"connect": "0x8402", "setSaveInfo": {"code": 33281, "fromCall": 2}},
        "properties": {"0x0707": "0x102"},
        "releases": [[], [{"event": "download", "file": "A.JPG", "afterMs": 5},
                          {"event": "download", "file": null}]]
    })");
    EXPECT_EQ(scenario.timeScale, 0.5);
    ASSERT_TRUE(scenario.cameras);
    ASSERT_EQ(scenario.cameras->size(), 3u);
    EXPECT_EQ((*scenario.cameras)[0]->connection, "USB");
    // A null camera keeps its place in the list, so the third entry is still found at index 2.
    EXPECT_FALSE((*scenario.cameras)[1]);
    EXPECT_FALSE((*scenario.cameras)[2]->model);
    EXPECT_EQ(scenario.result("connect", 1), 0x8402u);
    EXPECT_EQ(scenario.result("setSaveInfo", 1), 0u);
    // Codes may be JSON numbers or hexadecimal strings: 33281 is 0x8201. With fromCall 2 the first
    // call still succeeds.
    EXPECT_EQ(scenario.result("setSaveInfo", 2), 0x8201u);
    EXPECT_EQ(scenario.result("sendCommand", 1), 0u);
    EXPECT_EQ(scenario.properties.at(0x0707), 0x102u);
    EXPECT_EQ(scenario.properties.at(0x0118), 1u); // a default that was not overridden
    ASSERT_EQ(scenario.releases.size(), 2u);
    EXPECT_TRUE(scenario.releases[0].empty());
    EXPECT_EQ(scenario.releases[1][0].file, "A.JPG");
    EXPECT_EQ(scenario.releases[1][0].afterMs, 5);
    // An explicit null file means no path is reported; leaving the key out would ask for a
    // generated name.
    EXPECT_TRUE(scenario.releases[1][1].noPath);
    ASSERT_EQ(scenario.onConnect.size(), 1u); // the camera confirms a connection by default
    EXPECT_EQ(scenario.onConnect[0].kind, ScenarioStep::Kind::connected);
}

TEST(Scenario, RejectsWhatItCannotPlay) {
    // 0x1FFFFFFFF needs 33 bits and does not fit a 32-bit code. The releases row lists steps
    // directly instead of one list of steps per release.
    const char* rows[] = {
        "{ not json",
        "[]",
        R"({"timeScale": 0})",
        R"({"cameras": {"model": "x"}})",
        R"({"results": {"connect": "0xZZ"}})",
        R"({"results": {"connect": "0x1FFFFFFFF"}})",
        R"({"onConnect": [{"event": "exploded"}]})",
        R"({"onConnect": [{"event": "error"}]})",
        R"({"onConnect": [{"event": "connected", "afterMs": -1}]})",
        R"({"releases": [{"event": "download"}]})",
        R"({"onHalfPress": [{"event": "property", "code": "0x0707"}]})",
        R"({"properties": {"focus": 1}})",
    };
    for (const char* text : rows) {
        EXPECT_THROW(parseScenario(text), ScenarioError) << text;
    }
}

} // namespace
} // namespace lenslink::sdk
