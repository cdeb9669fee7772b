#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the simulated camera does, read from a JSON scenario file (format in SCENARIO.md).
namespace lenslink::sdk {

class ScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One notification the simulated camera sends, afterMs (camera time) after what triggered it.
struct ScenarioStep {
    enum class Kind { connected, disconnected, error, warning, property, download };
    Kind kind = Kind::connected;
    double afterMs = 0;
    std::uint32_t code = 0;  // disconnected, error, warning: the code; property: the property
    std::uint64_t value = 0; // property: its new value
    bool notify = true;      // property: also send the property-change notification
    std::optional<std::string> file; // download: file name; absent = prefix and number
    bool noPath = false;             // download: report no path at all
};
using ScenarioSteps = std::vector<ScenarioStep>;

struct ScenarioCamera {
    std::optional<std::string> model;
    std::string connection = "USB";
};

// A call's result: code from its fromCall-th call on (counted from 1), success before.
struct ScenarioResult {
    std::uint32_t code = 0;
    std::uint32_t fromCall = 1;
};

struct Scenario {
    double timeScale = 1.0;
    bool init = true;
    // Absent: the enumeration gives no list at all.
    std::optional<std::vector<std::optional<ScenarioCamera>>> cameras;
    // Results of SDK calls by call name; unnamed calls succeed.
    std::map<std::string, ScenarioResult> results;
    std::map<std::uint32_t, std::uint64_t> properties;
    std::map<std::uint32_t, std::uint32_t> rejectSet;  // property -> result of setting it
    std::map<std::uint32_t, std::uint32_t> rejectRead; // property -> result of reading it
    ScenarioSteps onConnect;
    ScenarioSteps onDisconnect;
    ScenarioSteps onHalfPress;
    std::vector<ScenarioSteps> releases; // by shutter release, counted from 0 over the whole run
    std::uint32_t liveViewEmptyInfos = 0;
    bool liveViewAlwaysEmpty = false;
    bool liveViewEmptyImage = false;
    std::vector<std::string> liveViewFrames;
    std::string jpeg;
    std::optional<std::filesystem::path> journal;

    std::uint32_t result(const std::string& call, std::uint32_t callNumber) const;
};

Scenario parseScenario(const std::string& json);
Scenario loadScenario(const std::filesystem::path& file);

} // namespace lenslink::sdk
