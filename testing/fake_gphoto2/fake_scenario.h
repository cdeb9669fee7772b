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
    int after = 0;               // the first `after` matching commands pass it by
    std::string onceFile;        // given only while this file beside the program is missing
    std::string triggerFile;     // given only while this file beside the program exists; the
                                 // reply removes it, so each file is given once
    std::string lateOutput;      // written lateDelayMs after the prompt
    int lateDelayMs = 0;
};

// The frames of "capture-preview": each takes the camera's frame time (1000 / fps ms from the
// moment the command was read; at once for 0) and is written as "capture_preview.jpg".
struct Preview {
    double fps = 0;
    int frameBytes = 2048;
    bool noFile = false; // the command succeeds but writes no file
    bool empty = false;  // the file is written empty
    // A real JPEG file: each frame is its bytes with the frame's number in a comment segment,
    // for a live view that decodes what it shows.
    std::string jpegPath;
};

// The photo of "capture-image-and-download" and of the remote-release shot.
struct Capture {
    std::string fileName = "capt0000.jpg";
    std::string jpegPath;  // the bytes to deliver; a small JPEG-like file when empty
    int delayMs = 0;       // exposure, before the camera reports the new file
    int downloadMs = 0;    // after "Saving file", before the file is there
    bool noFile = false;   // the command completes but no file is downloaded
    int fileOnAttempt = 1; // the wait after a remote-release shot that downloads it; 0: never
    int waitEventMs = 0;   // each "wait-event-and-download" without a file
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
    Preview preview;
    Capture capture;
};

struct Scenario {
    bool checkEnvironment = true;
    AutoDetect autoDetect;
    Shell shell;
};

// Throws std::runtime_error with the reason when the file cannot be read or is malformed.
Scenario loadScenario(const std::string& path);

} // namespace fake_gphoto2
