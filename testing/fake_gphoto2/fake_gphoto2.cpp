// fake_gphoto2: plays one camera behind gphoto2's command line for the booth's tests. It reads
// its scenario from "fake-gphoto2.json" beside the path it was started as (the runtime's
// bin/gphoto2 is a link to this program) and appends what it received to
// "fake-gphoto2-transcript.txt" there. README.md describes both.
#include "testing/fake_gphoto2/fake_scenario.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace fake_gphoto2;

// Set in main before the first transcript line. Its folder is also where the once and trigger
// files of scripted replies are looked up.
fs::path transcriptPath;

// A write may take only part of the text, so it goes on from where the last one ended. On an error
// the rest is dropped silently.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Goes straight to the descriptor, with no stream buffer: finish ends the process without
// flushing, and text sent here is already out by then.
void out(const std::string& text) {
    writeAll(STDOUT_FILENO, text);
}

void err(const std::string& text) {
    writeAll(STDERR_FILENO, text);
}

// Opened for appending and closed again for each line, so several runs can add to the same
// transcript. When it cannot be opened, the line is dropped and the run goes on.
void transcript(const std::string& line) {
    const int fd = ::open(transcriptPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, line + "\n");
        ::close(fd);
    }
}

void sleepMs(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// Ends the process at once, without static destructors or waiting for a detached late-output
// thread; late text that is still sleeping is never written.
[[noreturn]] void finish(int code) {
    transcript("exit " + std::to_string(code));
    std::_Exit(code);
}

// The environment that the booth gives every gphoto2: exactly these names, LANG=C, the same
// search path under both spellings beginning with the program's folder, and driver folders
// that exist.
std::string environmentProblem(const fs::path& programFolder) {
    static const std::set<std::string> expected{"SystemRoot",  "WINDIR", "TEMP", "TMP",
                                                "USERPROFILE", "Path",   "PATH", "CAMLIBS",
                                                "IOLIBS",      "LANG"};
    std::set<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name ends at the first '=', so a value may hold more of them.
        names.insert(text.substr(0, text.find('=')));
    }
    for (const auto& name : names) {
        if (!expected.contains(name)) {
            return "unexpected variable " + name;
        }
    }
    for (const auto& name : expected) {
        if (!names.contains(name)) {
            return "missing variable " + name;
        }
    }
    // Building a string from a null getenv result is undefined, so this may only be asked for
    // names that the loop above has found present.
    const auto value = [](const char* name) { return std::string(std::getenv(name)); };
    if (value("LANG") != "C") {
        return "LANG is " + value("LANG");
    }
    if (value("PATH") != value("Path")) {
        return "PATH and Path differ";
    }
    // The colon makes the folder a whole entry with another one after it: for "/rt/bin",
    // "/rt/bin:/usr/bin" passes, while "/rt/bin2:/usr/bin" and a lone "/rt/bin" do not.
    if (!value("PATH").starts_with(programFolder.string() + ":")) {
        return "PATH does not begin with " + programFolder.string();
    }
    if (value("TEMP") != value("TMP")) {
        return "TEMP and TMP differ";
    }
    for (const char* folder : {"CAMLIBS", "IOLIBS"}) {
        if (!fs::is_directory(value(folder))) {
            return std::string(folder) + " is not a folder";
        }
    }
    // An empty text means that no problem was found; main tests for just that.
    return {};
}

int autoDetect(const AutoDetect& detect) {
    sleepMs(detect.delayMs);
    // A scripted text stands in for the whole table, heading included, and the camera list is then
    // ignored.
    if (detect.stdoutText) {
        out(*detect.stdoutText);
    } else {
        out("Model                          Port                                            \n"
            "----------------------------------------------------------\n");
        for (const auto& [model, port] : detect.cameras) {
            std::string line = model;
            // Pads the model to 31 characters, but keeps at least one space before the port: a
            // 12-character name gets 19 spaces, a 40-character name gets one.
            line.resize(std::max<std::size_t>(31, model.size() + 1), ' ');
            out(line + port + "\n");
        }
    }
    err(detect.stderrText);
    return detect.exitCode;
}

class ShellPlayer {
  public:
    explicit ShellPlayer(Shell shell) : shell_(std::move(shell)) {
        // Without a scripted prompt, the current folder is shown in it, as in "gphoto2: {/tmp/a}
        // /> ".
        prompt_ = shell_.prompt.value_or("gphoto2: {" + fs::current_path().string() + "} /> ");
    }

    [[noreturn]] void run() {
        sleepMs(shell_.startupDelayMs);
        err(shell_.stderrAtStart);
        out(shell_.banner);
        if (shell_.exitAtStart) {
            finish(*shell_.exitAtStart);
        }
        // Holds back only the first prompt; commands are still read and answered.
        if (!shell_.noPrompt) {
            out(prompt_);
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            // Taken before the transcript and echo work, so that a preview's frame time counts
            // from the arrival of the command.
            asked_ = std::chrono::steady_clock::now();
            transcript("command " + line);
            if (shell_.echo) {
                out(line + "\n");
            }
            // Once silenced, the shell still records and echoes commands but answers none, as a
            // hung program would.
            if (!silent_) {
                answer(line);
            }
        }
        transcript("stdin closed");
        // With ignoreQuit, closing its input does not end the process either; it stays until a
        // signal kills it. The loop is there because pause returns after a handled signal.
        if (shell_.ignoreQuit) {
            for (;;) {
                ::pause();
            }
        }
        finish(0);
    }

  private:
    // With a delay, the prompt's last two characters come in a later write, so the reader sees
    // "... /" first and "> " afterwards. That needs a prompt of at least two characters.
    void promptAfter(int splitMs) {
        if (splitMs > 0) {
            out(prompt_.substr(0, prompt_.size() - 2));
            sleepMs(splitMs);
            out(prompt_.substr(prompt_.size() - 2));
        } else {
            out(prompt_);
        }
    }

    // Finds the first reply in list order that fits the line and whose conditions all hold, or
    // null, which leaves the line to the built-in commands. A reply that declines does not stop
    // the search, so later entries can serve as fallbacks for the same command.
    Reply* scripted(const std::string& line) {
        for (Reply& reply : shell_.replies) {
            const bool matches =
                reply.prefix ? line.starts_with(reply.command) : line == reply.command;
            // The count rises only when the command matches, because || stops early otherwise.
            // With after = 2, the first two matches pass by and the third can get the reply.
            if (!matches || seen_[&reply]++ < reply.after) {
                continue;
            }
            if (!reply.onceFile.empty()) {
                // Across runs: the first gphoto2 to give the reply leaves the file behind.
                const fs::path marker = transcriptPath.parent_path() / reply.onceFile;
                const int fd =
                    ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                // O_EXCL lets only one process create the marker; a run that finds it already
                // there skips the reply.
                if (fd < 0) {
                    continue;
                }
                ::close(fd);
            }
            // Zero means no limit. With times = 2, a third match falls through to later replies or
            // to the built-in answer.
            if (reply.times != 0 && used_[&reply] >= reply.times) {
                continue;
            }
            // A test pulls the trigger while the camera runs (the cable pulled mid-session):
            // whoever removes the file gives the reply.
            if (!reply.triggerFile.empty() &&
                ::unlink((transcriptPath.parent_path() / reply.triggerFile).c_str()) != 0) {
                continue;
            }
            ++used_[&reply];
            return &reply;
        }
        return nullptr;
    }

    // A file that starts and ends as a JPEG does, with the frame's number inside, padded to size.
    static std::string jpegLike(const std::string& label, int size) {
        std::string bytes = "\xFF\xD8\xFF\xFE";
        const std::string comment = label;
        // The segment length is big-endian and includes its own two bytes: "photo" gives 5 + 2 =
        // 7, written as 00 07.
        bytes += static_cast<char>(((comment.size() + 2) >> 8) & 0xFF);
        bytes += static_cast<char>((comment.size() + 2) & 0xFF);
        bytes += comment;
        // Two bytes are kept for the end marker: "photo" has 11 bytes so far, so a size of 4096
        // adds 4083 zeros. A size too small for the label adds none, and the result is then longer
        // than asked.
        if (static_cast<int>(bytes.size()) + 2 < size) {
            bytes.append(static_cast<std::size_t>(size) - bytes.size() - 2, '\0');
        }
        return bytes + "\xFF\xD9";
    }

    // The frame's bytes: the real JPEG file's with the label in a comment segment right after
    // its start marker (decoders skip comments), or a JPEG-like file of the frame's size.
    std::string previewFrame(const Preview& preview, const std::string& label) {
        if (preview.jpegPath.empty()) {
            return jpegLike(label, preview.frameBytes);
        }
        // Read again whenever the file was replaced, so that a scene someone redraws moves.
        std::error_code error;
        const auto changed = std::filesystem::last_write_time(preview.jpegPath, error);
        // When the time cannot be read, for instance while the file is being swapped, the cached
        // picture is used again. An empty cache is loaded on each call until something is read.
        if (previewJpeg_.empty() || (!error && changed != previewJpegTime_)) {
            std::ifstream file(preview.jpegPath, std::ios::binary);
            previewJpeg_.assign(std::istreambuf_iterator<char>(file), {});
            previewJpegTime_ = changed;
        }
        // Too short to hold a start marker that the comment could follow.
        if (previewJpeg_.size() < 2) {
            return previewJpeg_;
        }
        std::string comment = "\xFF\xFE";
        comment += static_cast<char>(((label.size() + 2) >> 8) & 0xFF);
        comment += static_cast<char>((label.size() + 2) & 0xFF);
        comment += label;
        return previewJpeg_.substr(0, 2) + comment + previewJpeg_.substr(2);
    }

    // Writes under a ".part" name and renames at the end, so a reader finds either the old file or
    // the complete new one, never half of it. Relative names land in the current folder.
    static void writeFile(const std::string& name, const std::string& bytes) {
        const std::string partial = name + ".part";
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, bytes);
            ::close(fd);
            ::rename(partial.c_str(), name.c_str());
        }
    }

    // The frame time covers the camera's whole work, the file included.
    void capturePreview(std::chrono::steady_clock::time_point asked) {
        const Preview& preview = shell_.preview;
        // Counted even when no file is written, so the number in a label is that of the preview
        // command.
        ++frames_;
        if (!preview.noFile) {
            writeFile("capture_preview.jpg",
                      preview.empty ? std::string()
                                    : previewFrame(preview, "frame " + std::to_string(frames_)));
        }
        if (preview.fps > 0) {
            // A punctual camera: a sleep wakes late by the system's timer slack and scheduling,
            // so the last stretch is waited out awake.
            const auto ready =
                asked + std::chrono::microseconds(static_cast<long long>(1e6 / preview.fps));
            // At 30 fps the frame is due 33333 microseconds after the command; sleep covers all
            // but the last 400. If the work above took longer, both waits end at once and the
            // frame is simply late.
            std::this_thread::sleep_until(ready - std::chrono::microseconds(400));
            while (std::chrono::steady_clock::now() < ready) {
                std::this_thread::yield();
            }
        }
        // The frame's reply and the prompt in one write, as one ready frame.
        out("Saving file as capture_preview.jpg\n" + prompt_);
    }

    std::string photoBytes() const {
        if (!shell_.capture.jpegPath.empty()) {
            std::ifstream in(shell_.capture.jpegPath, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
        return jpegLike("photo", 4096);
    }

    // The camera hands a photo over: gphoto2's lines around the download.
    void downloadPhoto() {
        const Capture& capture = shell_.capture;
        out("New file is in location /store_00020001/DCIM/100CANON/" + capture.fileName +
            " on the camera\n");
        out("Saving file as " + capture.fileName + "\n");
        // The delay falls between the "Saving" line and the file's appearance; the "Deleting" line
        // comes only once the file is in place.
        sleepMs(capture.downloadMs);
        writeFile(capture.fileName, photoBytes());
        out("Deleting file /store_00020001/DCIM/100CANON/" + capture.fileName + " on the camera\n");
    }

    void captureImage() {
        sleepMs(shell_.capture.delayMs);
        // Without a file, the command yields just the delay and then the prompt from answer.
        if (!shell_.capture.noFile) {
            downloadPhoto();
        }
    }

    // After a remote-release shot the photo comes with one of the waits that follow.
    void waitEvent() {
        if (shotPending_) {
            ++waitsSinceShot_;
            const int on = shell_.capture.fileOnAttempt;
            // With fileOnAttempt = 2, the first wait after the shot reports only an event and the
            // second downloads the photo. At zero the photo never comes.
            if (on > 0 && waitsSinceShot_ >= on) {
                shotPending_ = false;
                downloadPhoto();
                return;
            }
        }
        sleepMs(shell_.capture.waitEventMs);
        out("UNKNOWN PTP Property d1d3 changed\n");
    }

    // Scripted replies are tried first, so a scenario can override any command, even quit. The
    // built-in commands below share the prompt at the end, except those that return early.
    void answer(const std::string& line) {
        const auto asked = asked_;
        if (Reply* reply = scripted(line)) {
            sleepMs(reply->delayMs);
            out(reply->output);
            err(reply->stderrText);
            if (reply->exitCode) {
                finish(*reply->exitCode);
            }
            if (reply->noPrompt) {
                silent_ = true;
                return;
            }
            promptAfter(reply->splitPromptMs);
            if (!reply->lateOutput.empty()) {
                // Text and delay are copied into the thread, which runs on beside the command
                // loop; its output can therefore land after the prompt or amid a later answer.
                std::thread([text = reply->lateOutput, delay = reply->lateDelayMs] {
                    sleepMs(delay);
                    out(text);
                }).detach();
            }
            return;
        }
        if (line == "quit" || line == "exit" || line == "q") {
            // Returns without a prompt, so the caller sees no reaction at all.
            if (shell_.ignoreQuit) {
                return;
            }
            finish(0);
        }
        if (line == "capture-preview") {
            // Returns early because capturePreview has already written the prompt along with its
            // reply.
            capturePreview(asked);
            return;
        } else if (line == "capture-image-and-download") {
            captureImage();
        } else if (line.starts_with("wait-event-and-download")) {
            waitEvent();
        } else if (line.starts_with("get-config ")) {
            // 11 is the length of "get-config " with its space, and "set-config " is just as long.
            getConfig(line.substr(11));
        } else if (line.starts_with("set-config ")) {
            setConfig(line.substr(11));
        } else {
            err("ERROR: Invalid command.\n");
        }
        out(prompt_);
    }

    // The error text goes to standard output, in line with the other replies, and the prompt still
    // follows.
    void notInTree(const std::string& path) {
        out("\n*** Error ***              \n" + path +
            " not found in configuration tree.\n*** Error (-1: 'Unspecified error') ***       \n");
    }

    void getConfig(const std::string& path) {
        const auto found = shell_.config.find(path);
        if (found == shell_.config.end()) {
            notInTree(path);
            return;
        }
        const ConfigEntry& entry = found->second;
        std::string text = "Label: " + entry.label +
                           "\nReadonly: 0\nType: RADIO\nCurrent: " + entry.current + "\n";
        for (std::size_t i = 0; i < entry.choices.size(); ++i) {
            // The number shown here is the one that setConfig accepts in place of the choice's
            // text.
            text += "Choice: " + std::to_string(i) + " " + entry.choices[i] + "\n";
        }
        out(text + "END\n");
    }

    void setConfig(const std::string& assignment) {
        // Splits at the first '=', so "a=b=c" sets "a" to "b=c".
        const auto equals = assignment.find('=');
        const std::string path = assignment.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : assignment.substr(equals + 1);
        if (!shell_.hasConfig) {
            return; // a camera without a listed tree takes every setting
        }
        const auto found = shell_.config.find(path);
        if (found == shell_.config.end()) {
            notInTree(path);
            return;
        }
        ConfigEntry& entry = found->second;
        for (std::size_t i = 0; i < entry.choices.size(); ++i) {
            // A value may be the choice's text or its number: with choices "100" and "200", "1"
            // selects "200". The first entry that fits either way wins. Success prints nothing,
            // and getConfig shows the new value from then on.
            if (entry.choices[i] == value || std::to_string(i) == value) {
                entry.current = entry.choices[i];
                // A full press of the remote release takes a photo without waiting for focus.
                if (path == "/main/actions/eosremoterelease" &&
                    (entry.current == "Press Full MF" || entry.current == "Immediate")) {
                    // Only noted here; waitEvent delivers the photo. A second press before that
                    // restarts the count and still yields one photo.
                    shotPending_ = true;
                    waitsSinceShot_ = 0;
                }
                return;
            }
        }
        // The current value stays as it was.
        out("\n*** Error ***              \nFailed to set new configuration value " + value +
            " for configuration entry " + path + ".\n");
    }

    Shell shell_;
    std::string prompt_;
    // Both counters are keyed by the reply's address, so the reply list must not grow or move
    // while the shell runs.
    std::map<const Reply*, int> used_;
    std::map<const Reply*, int> seen_;
    bool silent_ = false;
    std::uint64_t frames_ = 0;
    std::string previewJpeg_;
    std::filesystem::file_time_type previewJpegTime_{};
    std::chrono::steady_clock::time_point asked_; // when the command line was read
    bool shotPending_ = false;
    int waitsSinceShot_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    // The path is taken as given and links are not followed, so each link to this program has its
    // own scenario and transcript beside it.
    const fs::path self = argv[0];
    const fs::path folder = self.parent_path();
    transcriptPath = folder / "fake-gphoto2-transcript.txt";
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string joined;
    for (const auto& arg : args) {
        joined += (joined.empty() ? "" : " ") + arg;
    }
    // Recorded before the scenario is loaded, so a run that fails on a bad scenario still shows
    // its arguments, folder and environment.
    transcript("start pid=" + std::to_string(::getpid()) + " args=" + joined);
    transcript("cwd " + fs::current_path().string());
    for (char** entry = environ; *entry != nullptr; ++entry) {
        transcript(std::string("env ") + *entry);
    }

    Scenario scenario;
    try {
        scenario = loadScenario((folder / "fake-gphoto2.json").string());
    } catch (const std::exception& error) {
        err(std::string("*** Error: fake gphoto2: ") + error.what() + "\n");
        // Each failure has its own exit code: 3 for the scenario, 2 for the environment, 1 for
        // unknown arguments.
        finish(3);
    }
    if (scenario.checkEnvironment) {
        if (const std::string problem = environmentProblem(folder); !problem.empty()) {
            transcript("envcheck failed: " + problem);
            err("*** Error: fake gphoto2 environment check failed: " + problem + "\n");
            finish(2);
        }
        transcript("envcheck ok");
    }

    bool shell = false;
    bool detect = false;
    // The switches may stand anywhere among the arguments and others are ignored; detection wins
    // when both are given.
    for (const auto& arg : args) {
        shell = shell || arg == "--shell";
        detect = detect || arg == "--auto-detect";
    }
    if (detect) {
        finish(autoDetect(scenario.autoDetect));
    }
    if (shell) {
        // Does not return: run ends the process through finish or waits for a signal.
        ShellPlayer(scenario.shell).run();
    }
    err("*** Error: fake gphoto2 knows only --auto-detect and --shell\n");
    finish(1);
}
