#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The camera that fake_gphoto2 plays, read from its scenario file (README.md).
namespace fake_gphoto2 {

struct AutoDetect {
    std::vector<std::pair<std::string, std::string>> cameras; // model, port
    std::optional<std::string> stdoutText;                    // replaces the listing when set
    std::string stderrText;
    int exitCode = 0;
    int delayMs = 0;
};

struct ConfigEntry {
    std::string label;
    std::string current;
    std::vector<std::string> choices;
};

struct Reply {
    std::string command;
    bool prefix = false; // the command only begins with `command`
    std::string output;
    std::string stderrText;
    int delayMs = 0;             // before the output
    int splitPromptMs = 0;       // the prompt's " /" and "> " written apart, this far apart
    std::optional<int> exitCode; // ends gphoto2 after the output, without a prompt
    bool noPrompt = false;       // the output, then no prompt and no further reply
    int times = 0;               // how often this reply is given; 0 for always
    std::string lateOutput;      // written lateDelayMs after the prompt
    int lateDelayMs = 0;
};

struct Shell {
    std::optional<std::string> prompt; // default: "gphoto2: {<working folder>} /> "
    bool echo = true;                  // as gphoto2 does when its input is not a terminal
    std::string banner;
    int startupDelayMs = 0;
    bool noPrompt = false;
    std::optional<int> exitAtStart;
    std::string stderrAtStart;
    bool ignoreQuit = false;
    bool hasConfig = false;
    std::map<std::string, ConfigEntry> config;
    std::vector<Reply> replies;
};

struct Scenario {
    bool checkEnvironment = true;
    AutoDetect autoDetect;
    Shell shell;
};

// Throws std::runtime_error with the reason when the file cannot be read or is malformed.
Scenario loadScenario(const std::string& path);

} // namespace fake_gphoto2
