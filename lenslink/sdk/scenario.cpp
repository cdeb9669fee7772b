/*
 * Turns the JSON text of a scenario into the Scenario that the simulated camera plays.
 * loadScenario reads the file and passes its text to parseScenario, which parses the JSON and
 * hands the root to fromJson; that fills in the defaults and calls the smaller parsers for steps,
 * cameras and code maps. Malformed input ends in a ScenarioError, thrown by a check here or
 * converted from the JSON library's own exception. Unknown keys at the root are ignored.
 * Scenario::result is the lookup used later, when the scenario is played.
 */
#include "lenslink/sdk/scenario.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lenslink::sdk {

namespace {

using nlohmann::json;

// Codes are written as numbers or as hexadecimal texts such as "0x8402".
std::uint64_t parseNumber(const json& value, const std::string& what) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // Non-negative numbers in parsed text are already unsigned; this branch serves signed values
    // made in code, such as the json(0) and json(1) defaults in fromJson. Negative and fractional
    // numbers fall through to the error.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    if (value.is_string()) {
        const auto text = value.get<std::string>();
        try {
            std::size_t used = 0;
            // Base 0 lets the prefix decide: "0x10" is 16, "10" is 10, and "010" is octal 8.
            const auto number = std::stoull(text, &used, 0);
            // Conversion stops at the first character that does not fit, so without this check
            // "12xy" would pass as 12.
            if (used == text.size()) {
                return number;
            }
        } catch (const std::exception&) {
        }
    }
    throw ScenarioError(what + " is not a number or a hexadecimal text: " + value.dump());
}

std::uint32_t parseCode(const json& value, const std::string& what) {
    const auto number = parseNumber(value, what);
    // 0xFFFFFFFF is the largest code accepted; without the check, 0x100000001 would be cut down to
    // 1.
    if (number > 0xFFFFFFFFu) {
        throw ScenarioError(what + " does not fit 32 bits: " + value.dump());
    }
    return static_cast<std::uint32_t>(number);
}

ScenarioStep stepOf(ScenarioStep::Kind kind) {
    ScenarioStep step;
    step.kind = kind;
    return step;
}

ScenarioStep parseStep(const json& item) {
    if (!item.is_object()) {
        throw ScenarioError("a step is not an object: " + item.dump());
    }
    static const std::map<std::string, ScenarioStep::Kind> kinds = {
        {"connected", ScenarioStep::Kind::connected},
        {"disconnected", ScenarioStep::Kind::disconnected},
        {"error", ScenarioStep::Kind::error},
        {"warning", ScenarioStep::Kind::warning},
        {"property", ScenarioStep::Kind::property},
        {"download", ScenarioStep::Kind::download},
    };
    // A step without an event yields an empty text, which is not in the table and so is reported
    // as unknown.
    const auto event = item.value("event", std::string());
    const auto kind = kinds.find(event);
    if (kind == kinds.end()) {
        throw ScenarioError("unknown step event: " + item.dump());
    }
    ScenarioStep step;
    step.kind = kind->second;
    if (item.contains("afterMs")) {
        if (!item["afterMs"].is_number() || item["afterMs"].get<double>() < 0) {
            throw ScenarioError("afterMs is not a non-negative number: " + item.dump());
        }
        step.afterMs = item["afterMs"].get<double>();
    }
    if (item.contains("code")) {
        // A code is stored for whichever kind of step gives one, but only error, warning and
        // property steps must have it.
        step.code = parseCode(item["code"], "step code");
    } else if (step.kind == ScenarioStep::Kind::error || step.kind == ScenarioStep::Kind::warning ||
               step.kind == ScenarioStep::Kind::property) {
        throw ScenarioError("step needs a code: " + item.dump());
    }
    if (step.kind == ScenarioStep::Kind::property) {
        if (!item.contains("value")) {
            throw ScenarioError("property step needs a value: " + item.dump());
        }
        // Property values may use the full 64 bits, unlike codes, so this goes through parseNumber
        // directly.
        step.value = parseNumber(item["value"], "property value");
        step.notify = item.value("notify", true);
    }
    if (step.kind == ScenarioStep::Kind::download) {
        // Three cases stay distinct: a missing "file" leaves the step's defaults, null sets
        // noPath, and a text names the file.
        if (item.contains("file")) {
            if (item["file"].is_null()) {
                step.noPath = true;
            } else {
                step.file = item["file"].get<std::string>();
            }
        }
    }
    return step;
}

ScenarioSteps parseSteps(const json& list, const std::string& what) {
    if (!list.is_array()) {
        throw ScenarioError(what + " is not a list of steps");
    }
    ScenarioSteps steps;
    for (const auto& item : list) {
        steps.push_back(parseStep(item));
    }
    return steps;
}

std::map<std::uint32_t, std::uint32_t> parseCodeMap(const json& object, const std::string& what) {
    if (!object.is_object()) {
        throw ScenarioError(what + " is not an object");
    }
    std::map<std::uint32_t, std::uint32_t> codes;
    for (const auto& [key, value] : object.items()) {
        // JSON object keys are always texts, so the key is wrapped to go through the same parser
        // as the value. "0x10" and "16" therefore name the same code, and whichever is visited
        // last wins.
        codes[parseCode(json(key), what)] = parseCode(value, what);
    }
    return codes;
}

std::optional<ScenarioCamera> parseCamera(const json& item) {
    // A null entry keeps its place in the list as an empty camera, so the cameras after it do not
    // move up.
    if (item.is_null()) {
        return std::nullopt;
    }
    if (!item.is_object()) {
        throw ScenarioError("a camera is not an object or null: " + item.dump());
    }
    ScenarioCamera camera;
    if (item.contains("model") && !item["model"].is_null()) {
        camera.model = item["model"].get<std::string>();
    }
    camera.connection = item.value("connection", std::string("USB"));
    return camera;
}

Scenario fromJson(const json& root) {
    if (!root.is_object()) {
        throw ScenarioError("the scenario is not a JSON object");
    }
    Scenario scenario;
    scenario.timeScale = root.value("timeScale", 1.0);
    // Written as a negation so that a value that cannot be compared would be refused along with 0
    // and negative ones.
    if (!(scenario.timeScale > 0)) {
        throw ScenarioError("timeScale must be above 0");
    }
    scenario.init = root.value("init", true);
    if (root.contains("cameras") && !root["cameras"].is_null()) {
        if (!root["cameras"].is_array()) {
            throw ScenarioError("cameras is not a list");
        }
        // Created even for an empty list, so "cameras": [] is an explicit list of none, while a
        // missing or null entry leaves the field unset.
        scenario.cameras.emplace();
        for (const auto& item : root["cameras"]) {
            scenario.cameras->push_back(parseCamera(item));
        }
    }
    if (root.contains("results")) {
        if (!root["results"].is_object()) {
            throw ScenarioError("results is not an object");
        }
        for (const auto& [call, rule] : root["results"].items()) {
            ScenarioResult result;
            // A result is either a bare code or an object: {"code": 5, "fromCall": 3} returns 5
            // from the third call on. In an object, a missing code means 0 and a missing fromCall
            // means 1.
            if (rule.is_object()) {
                result.code = parseCode(rule.value("code", json(0)), "result of " + call);
                result.fromCall = parseCode(rule.value("fromCall", json(1)), "fromCall of " + call);
            } else {
                result.code = parseCode(rule, "result of " + call);
            }
            scenario.results[call] = result;
        }
    }
    // A camera's usual values; the scenario overrides any of them.
    scenario.properties = {{0x0001, 1}, {0x0707, 0}, {0x01A5, 0}, {0x010B, 0}, {0x0118, 1}};
    if (root.contains("properties")) {
        if (!root["properties"].is_object()) {
            throw ScenarioError("properties is not an object");
        }
        for (const auto& [key, value] : root["properties"].items()) {
            // Writes over the usual value when the code is already there and adds the property
            // otherwise; codes that are not mentioned keep their defaults.
            scenario.properties[parseCode(json(key), "property code")] =
                parseNumber(value, "property value");
        }
    }
    if (root.contains("rejectSet")) {
        scenario.rejectSet = parseCodeMap(root["rejectSet"], "rejectSet");
    }
    if (root.contains("rejectRead")) {
        scenario.rejectRead = parseCodeMap(root["rejectRead"], "rejectRead");
    }
    // Leaving the key out gives a single connected step, while an explicit empty list gives no
    // steps and so no connected notification. onDisconnect follows the same rule.
    scenario.onConnect = root.contains("onConnect")
                             ? parseSteps(root["onConnect"], "onConnect")
                             : ScenarioSteps{stepOf(ScenarioStep::Kind::connected)};
    scenario.onDisconnect = root.contains("onDisconnect")
                                ? parseSteps(root["onDisconnect"], "onDisconnect")
                                : ScenarioSteps{stepOf(ScenarioStep::Kind::disconnected)};
    if (root.contains("onHalfPress")) {
        scenario.onHalfPress = parseSteps(root["onHalfPress"], "onHalfPress");
    }
    if (root.contains("releases")) {
        if (!root["releases"].is_array()) {
            throw ScenarioError("releases is not a list");
        }
        // A list of lists: each inner list holds the steps of one release, kept in the order
        // written.
        for (const auto& item : root["releases"]) {
            scenario.releases.push_back(parseSteps(item, "a release"));
        }
    }
    if (root.contains("liveView")) {
        const auto& liveView = root["liveView"];
        if (!liveView.is_object()) {
            throw ScenarioError("liveView is not an object");
        }
        scenario.liveViewEmptyInfos = liveView.value("emptyInfos", 0u);
        scenario.liveViewAlwaysEmpty = liveView.value("alwaysEmpty", false);
        scenario.liveViewEmptyImage = liveView.value("emptyImage", false);
        if (liveView.contains("frames")) {
            scenario.liveViewFrames = liveView["frames"].get<std::vector<std::string>>();
        }
    }
    // Checked outside the block above, so the default covers a missing liveView as well as an
    // empty list of frames. There is at least one frame afterwards.
    if (scenario.liveViewFrames.empty()) {
        scenario.liveViewFrames = {"\xFF\xD8simulated live view\xFF\xD9"};
    }
    scenario.jpeg = root.value("jpeg", std::string("\xFF\xD8simulated capture\xFF\xD9"));
    // Comes after "jpeg" and replaces it when both are given. A relative path is resolved from the
    // process's working directory, not from the scenario's folder.
    if (root.contains("jpegFile")) {
        // A real photo cannot be written into JSON text; it is read from a file instead.
        const auto path = root["jpegFile"].get<std::string>();
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw ScenarioError("jpegFile " + path + " cannot be read");
        }
        scenario.jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (root.contains("journal") && !root["journal"].is_null()) {
        scenario.journal = std::filesystem::path(root["journal"].get<std::string>());
    }
    return scenario;
}

} // namespace

std::uint32_t Scenario::result(const std::string& call, std::uint32_t callNumber) const {
    const auto found = results.find(call);
    // A call that is not listed succeeds with 0. With fromCall 3, calls 1 and 2 also return 0 and
    // the third is the first to get the code.
    if (found == results.end() || callNumber < found->second.fromCall) {
        return 0;
    }
    return found->second.code;
}

Scenario parseScenario(const std::string& text) {
    try {
        // Both steps sit inside the try block because a value of the wrong type, such as a number
        // for "journal", makes the library throw while fromJson reads it. Callers then have one
        // exception type to handle.
        return fromJson(json::parse(text));
    } catch (const json::exception& error) {
        throw ScenarioError(error.what());
    }
}

Scenario loadScenario(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ScenarioError("cannot open " + file.string());
    }
    std::ostringstream text;
    // An empty file gives an empty text, which the JSON parser refuses, so it too ends in a
    // ScenarioError.
    text << in.rdbuf();
    return parseScenario(text.str());
}

} // namespace lenslink::sdk
