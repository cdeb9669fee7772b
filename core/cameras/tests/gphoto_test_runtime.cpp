/*
 * Builds a gphoto2 runtime in a temporary folder and a GphotoContext that reads everything from
 * the test object. The constructor makes the folders and callbacks, then withFake or
 * withRealGphoto adds the program and its drivers. Scenario and transcript are files beside the
 * program in bin, and the transcript is read anew on each call, so a test can poll it while a
 * child runs. Some callbacks hold a pointer to the object, which therefore has to stay at one
 * address and outlive their use.
 */
#include "core/cameras/tests/gphoto_test_runtime.h"

#include <fstream>
#include <sstream>

namespace nativecore::cameras::testing {
namespace {

namespace fs = std::filesystem;

const fs::path debianGphoto = "/usr/bin/gphoto2";

// Truncates, so a second scenario replaces the first completely.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The real driver folders of a Debian installation, for the wrapper runtime to point at.
std::optional<fs::path> debianDriverFolder(const char* name) {
    // A folder that does not exist sets ec, which ends the inner loop and moves on to the next
    // candidate without throwing. The multiarch folders come before plain /usr/lib.
    for (const fs::path lib :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
        std::error_code ec;
        for (fs::directory_iterator it(lib / name, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory()) {
                return it->path();
            }
        }
    }
    return std::nullopt;
}

} // namespace

TestRuntime::TestRuntime() : temp_("cameras-test") {
    root = temp_.path() / "runtime";
    bin = root / "bin";
    tmp = temp_.path() / "tmp";
    fs::create_directories(bin);
    fs::create_directories(tmp);
    environment = {{"TARNWELL_GPHOTO_DIR", root.string()},
                   {"TMPDIR", tmp.string()},
                   {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                   {"USERPROFILE", (temp_.path() / "home").string()}};
    // Looks in the map at the time of the call, so a test can edit environment after the context
    // is made. A variable set to an empty string counts as unset.
    context.environment = [this](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end() || found->second.empty()) {
            return std::nullopt;
        }
        return found->second;
    };
    context.executableFolder = temp_.path() / "program";
    // Holds a share of the log instead of a pointer to this object, so the lines live as long as a
    // copy of the callback does. The lock lets one thread log while another reads.
    context.log = [shared = log_](std::string_view line) {
        const std::lock_guard guard(shared->lock);
        shared->lines.emplace_back(line);
    };
    // Returns a copy of the list as it is at the time of the call, so devices may be filled in
    // later.
    context.usbDevices = [this] { return devices; };
    context.studioFlash = [] { return false; };
    // Limits for tests. A test of a default limit must copy it from a fresh GphotoTimings first.
    context.timings.autoDetect = std::chrono::milliseconds(8000);
    context.timings.firstPrompt = std::chrono::milliseconds(8000);
    context.timings.setupCommand = std::chrono::milliseconds(4000);
    context.timings.quitGrace = std::chrono::milliseconds(3000);
    context.timings.strayPause = std::chrono::milliseconds(0);
}

std::unique_ptr<TestRuntime> TestRuntime::withFake(const std::string& scenarioJson) {
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<TestRuntime> runtime(new TestRuntime());
    fs::create_symlink(MIVO_FAKE_GPHOTO2, runtime->bin / "gphoto2");
    // Empty version folders are enough to be found as driver folders.
    fs::create_directories(runtime->root / "lib" / "libgphoto2" / "2.5.30");
    fs::create_directories(runtime->root / "lib" / "libgphoto2_port" / "0.12.1");
    runtime->writeScenario(scenarioJson);
    return runtime;
}

std::unique_ptr<TestRuntime> TestRuntime::withRealGphoto() {
    const auto camlibs = debianDriverFolder("libgphoto2");
    const auto iolibs = debianDriverFolder("libgphoto2_port");
    // The program and both driver folders are needed; a caller gets null if one is missing and
    // should skip its test.
    if (!fs::exists(debianGphoto) || !camlibs || !iolibs) {
        return nullptr;
    }
    std::unique_ptr<TestRuntime> runtime(new TestRuntime());
    runtime->cameraFolder = runtime->temp_.path() / "camera";
    fs::create_directories(runtime->cameraFolder);
    fs::create_directories(runtime->root / "lib" / "libgphoto2");
    fs::create_directories(runtime->root / "lib" / "libgphoto2_port");
    // The link keeps the name of the real folder, because the lookup picks driver folders by their
    // version names.
    fs::create_directory_symlink(*camlibs,
                                 runtime->root / "lib" / "libgphoto2" / camlibs->filename());
    fs::create_directory_symlink(*iolibs,
                                 runtime->root / "lib" / "libgphoto2_port" / iolibs->filename());
    const fs::path wrapper = runtime->bin / "gphoto2";
    // exec replaces the sh process, so the pid a test sees is that of gphoto2 itself. "$@" hands
    // on the caller's arguments unchanged after the camera and port options.
    writeFile(wrapper, "#!/bin/sh\nexec " + debianGphoto.string() +
                           " --camera \"Directory Browse\" --port \"disk:" +
                           runtime->cameraFolder.string() + "\" \"$@\"\n");
    // A file made by ofstream has no execute permission, and the wrapper could not be started
    // without it.
    fs::permissions(wrapper, fs::perms::owner_all);
    return runtime;
}

void TestRuntime::writeScenario(const std::string& scenarioJson) const {
    writeFile(bin / "fake-gphoto2.json", scenarioJson);
}

std::vector<std::string> TestRuntime::transcript() const {
    // If no child has written yet the file cannot be opened, and the result is empty, not an
    // error.
    std::ifstream in(bin / "fake-gphoto2-transcript.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> TestRuntime::transcriptLines(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : transcript()) {
        if (line.starts_with(prefix)) {
            // With the prefix "command " the line "command quit" gives "quit".
            found.push_back(line.substr(prefix.size()));
        }
    }
    return found;
}

std::vector<std::string> TestRuntime::log() const {
    const std::lock_guard guard(log_->lock);
    // The copy is made while the lock is held, so callers can walk through it while more lines are
    // logged.
    return log_->lines;
}

bool TestRuntime::logHas(const std::string& part) const {
    for (const auto& line : log()) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Only names the path and creates nothing. It has to match the folder the shell start uses below
// the temporary folder.
fs::path TestRuntime::shellFolder() const {
    return tmp / "mivobox-gphoto-shell";
}

hardware::UsbDevice usbDevice(const std::string& name, const std::string& vidPid, bool libusbk) {
    hardware::UsbDevice device;
    device.friendly_name = name;
    device.class_name = libusbk ? "libusbK USB Devices" : "WPD";
    device.service = libusbk ? "libusbK" : "WUDFWpdMtp";
    // VID_04A9&PID_32E1 becomes USB\VID_04A9&PID_32E1\0001.
    device.instance_id = "USB\\" + vidPid + "\\0001";
    return device;
}

bool processExists(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The line reads "pid (name) state ...", and the name may itself hold spaces or brackets, so
    // the last closing bracket counts. In "42 (sleep) S 1" it is at index 9 and the state at 11. Z
    // marks a zombie.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

} // namespace nativecore::cameras::testing
