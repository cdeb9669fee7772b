/*
 * Turns a scenario JSON file into the Scenario structs that the fake camera plays. loadScenario
 * parses the file and passes the "auto_detect" and "shell" objects to helpers, which begin with
 * default-constructed structs and overwrite just the members whose keys are present. The defaults
 * in the header therefore hold for whatever a scenario leaves out, and unknown keys are ignored. A
 * missing required key or a value of the wrong type throws a JSON exception from within a helper,
 * and loadScenario reports it with the file's path.
 */
#include "testing/fake_gphoto2/fake_scenario.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace fake_gphoto2 {
namespace {

using nlohmann::json;

// Leaves `into` untouched when the key is absent, so the caller's default survives. A null value
// is not absence: get<T>() throws on it for the types used here.
template <typename T>
void take(const json& object, const char* key, T& into) {
    if (object.contains(key)) {
        into = object.at(key).get<T>();
    }
}

// Here null counts as absent, unlike in take(), so a scenario can write "exit": null for "does not
// exit". A 0 is a value and sets the optional.
void takeOptionalInt(const json& object, const char* key, std::optional<int>& into) {
    if (object.contains(key) && !object.at(key).is_null()) {
        into = object.at(key).get<int>();
    }
}

AutoDetect autoDetectFrom(const json& object) {
    AutoDetect detect;
    if (object.contains("cameras")) {
        for (const json& camera : object.at("cameras")) {
            // "model" is required and at() throws without it; the port is optional.
            detect.cameras.emplace_back(camera.at("model").get<std::string>(),
                                        camera.value("port", "usb:001,004"));
        }
    }
    // The member is optional, so "stdout": "" is a set, empty text and differs from leaving the
    // key out.
    if (object.contains("stdout")) {
        detect.stdoutText = object.at("stdout").get<std::string>();
    }
    take(object, "stderr", detect.stderrText);
    take(object, "exit", detect.exitCode);
    take(object, "delay_ms", detect.delayMs);
    return detect;
}

Reply replyFrom(const json& object) {
    Reply reply;
    reply.command = object.at("command").get<std::string>();
    take(object, "prefix", reply.prefix);
    take(object, "output", reply.output);
    take(object, "stderr", reply.stderrText);
    take(object, "delay_ms", reply.delayMs);
    take(object, "split_prompt_ms", reply.splitPromptMs);
    takeOptionalInt(object, "exit", reply.exitCode);
    take(object, "no_prompt", reply.noPrompt);
    take(object, "times", reply.times);
    take(object, "after", reply.after);
    take(object, "once_file", reply.onceFile);
    take(object, "trigger_file", reply.triggerFile);
    take(object, "late_output", reply.lateOutput);
    take(object, "late_delay_ms", reply.lateDelayMs);
    return reply;
}

Shell shellFrom(const json& object) {
    Shell shell;
    if (object.contains("prompt")) {
        shell.prompt = object.at("prompt").get<std::string>();
    }
    take(object, "echo", shell.echo);
    take(object, "banner", shell.banner);
    take(object, "startup_delay_ms", shell.startupDelayMs);
    take(object, "no_prompt", shell.noPrompt);
    takeOptionalInt(object, "exit_at_start", shell.exitAtStart);
    take(object, "stderr_at_start", shell.stderrAtStart);
    take(object, "ignore_quit", shell.ignoreQuit);
    if (object.contains("config")) {
        // Set even for an empty "config" object, so that no entries can be told from no
        // configuration at all.
        shell.hasConfig = true;
        for (const auto& [path, entry] : object.at("config").items()) {
            ConfigEntry config;
            // The label defaults to the last part of the path: "/main/imgsettings/iso" gives
            // "iso". Without a slash rfind returns npos, npos + 1 wraps to 0, and the whole path
            // is the label.
            config.label = entry.value("label", path.substr(path.rfind('/') + 1));
            take(entry, "current", config.current);
            take(entry, "choices", config.choices);
            shell.config.emplace(path, std::move(config));
        }
    }
    if (object.contains("preview")) {
        const json& preview = object.at("preview");
        take(preview, "fps", shell.preview.fps);
        take(preview, "frame_bytes", shell.preview.frameBytes);
        take(preview, "no_file", shell.preview.noFile);
        take(preview, "empty", shell.preview.empty);
        take(preview, "jpeg_path", shell.preview.jpegPath);
    }
    if (object.contains("capture")) {
        const json& capture = object.at("capture");
        take(capture, "file_name", shell.capture.fileName);
        take(capture, "jpeg", shell.capture.jpegPath);
        take(capture, "delay_ms", shell.capture.delayMs);
        take(capture, "download_ms", shell.capture.downloadMs);
        take(capture, "no_file", shell.capture.noFile);
        take(capture, "file_on_attempt", shell.capture.fileOnAttempt);
        take(capture, "wait_event_ms", shell.capture.waitEventMs);
    }
    if (object.contains("replies")) {
        // Replies keep the order of the file.
        for (const json& reply : object.at("replies")) {
            shell.replies.push_back(replyFrom(reply));
        }
    }
    return shell;
}

} // namespace

Scenario loadScenario(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read scenario " + path);
    }
    // Building the structs belongs inside the try as well as parsing, since at() and get() throw
    // the same exception family as the parser.
    try {
        const json document = json::parse(in);
        Scenario scenario;
        take(document, "check_env", scenario.checkEnvironment);
        if (document.contains("auto_detect")) {
            scenario.autoDetect = autoDetectFrom(document.at("auto_detect"));
        }
        if (document.contains("shell")) {
            scenario.shell = shellFrom(document.at("shell"));
        }
        return scenario;
    } catch (const json::exception& error) {
        throw std::runtime_error("malformed scenario " + path + ": " + error.what());
    }
}

} // namespace fake_gphoto2
