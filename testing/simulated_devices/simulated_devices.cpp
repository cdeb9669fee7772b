// The devices of a booth on a machine that has none, for trying the booth by hand
// (scripts/run --simulated):
//
//   mivobox-simulated-devices --folder DIR --prints DIR --fake-gphoto2 PROGRAM [--watch PID]
//
// - a camera behind gphoto2's command line (the fake gphoto2 in DIR/camera, the runtime folder
//   TARNWELL_GPHOTO_DIR names): it is detected as a Canon EOS 2000D, its live view runs at 30
//   frames a second and its stills are real JPEG photos of a moving test scene;
// - a DNP DS620 queue "DP-DS620" on a scheduler of its own (the socket CUPS_SERVER names), whose
//   every print is kept in the prints folder as "print-<N>.<type>";
// - a card terminal behind the Waferstar MDB-RS232 adapter (the one a booth without settings
//   starts with) on a pseudo-terminal, which approves every payment.
//
// Once they run it writes DIR/devices.env (NAME=VALUE lines: TARNWELL_GPHOTO_DIR, CUPS_SERVER,
// MIVOBOX_CARD_READER) and says on its standard output what it started. It plays them until it
// receives SIGTERM or SIGINT, or the process --watch names has ended.
#include "testing/private_cupsd.h"
#include "testing/simulated_devices/moving_scene.h"
#include "testing/simulated_devices/print_collector.h"
#include "testing/termsim/terminal_simulator.h"

#include <QGuiApplication>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mivo::simulated::movingSceneJpeg;

std::atomic<bool> stopping{false};

void onStopSignal(int) {
    stopping = true;
}

// Replaces the file whole, so that the camera never sends a frame half written.
void writeAtomically(const fs::path& file, const QByteArray& bytes) {
    const fs::path partial = file.string() + ".part";
    std::ofstream(partial, std::ios::binary).write(bytes.constData(), bytes.size());
    fs::rename(partial, file);
}

struct Camera {
    fs::path runtime;
    fs::path frame;
    fs::path still;
};

// The gphoto2 runtime as the booth finds one: bin/gphoto2 with the driver folders beside it.
Camera prepareCamera(const fs::path& runtime, const fs::path& fakeGphoto2) {
    fs::remove_all(runtime);
    fs::create_directories(runtime / "bin");
    fs::create_directories(runtime / "lib" / "libgphoto2" / "2.5.30");
    fs::create_directories(runtime / "lib" / "libgphoto2_port" / "0.12.1");
    fs::create_symlink(fs::absolute(fakeGphoto2), runtime / "bin" / "gphoto2");
    Camera camera{runtime, runtime / "scene" / "frame.jpg", runtime / "scene" / "still.jpg"};
    fs::create_directories(camera.frame.parent_path());
    writeAtomically(camera.frame, movingSceneJpeg(QSize(640, 426), 0ms));
    writeAtomically(camera.still, movingSceneJpeg(QSize(3000, 2000), 0ms));
    std::ofstream(runtime / "bin" / "fake-gphoto2.json")
        << R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D", "port": "usb:001,004"}]},)"
        << R"( "shell": {"preview": {"fps": 30, "jpeg_path": ")" << camera.frame.string()
        << R"("}, "capture": {"file_name": "capt0000.jpg", "delay_ms": 300, "download_ms": 200,)"
        << R"( "jpeg": ")" << camera.still.string() << R"("}}})";
    return camera;
}

// Whether the print filters, which a scheduler started by root runs as "lp", can pass through
// every folder above this one.
bool othersCanReach(const fs::path& folder) {
    for (fs::path at = fs::absolute(folder); !at.empty(); at = at.parent_path()) {
        struct stat status {};
        if (stat(at.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0) {
            return false;
        }
        if (at == at.root_path()) {
            break;
        }
    }
    return true;
}

bool watchedProcessGone(pid_t pid) {
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int index = 1; index + 1 < argc; index += 2) {
        options[argv[index]] = argv[index + 1];
    }
    for (const char* required : {"--folder", "--prints", "--fake-gphoto2"}) {
        if (!options.contains(required)) {
            std::cerr << "usage: mivobox-simulated-devices --folder DIR --prints DIR "
                         "--fake-gphoto2 PROGRAM [--watch PID]\n";
            return 2;
        }
    }
    const fs::path folder = fs::absolute(options["--folder"]);
    const fs::path prints = fs::absolute(options["--prints"]);
    const pid_t watched = options.contains("--watch") ? std::atoi(options["--watch"].c_str()) : 0;
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGHUP, onStopSignal);

    // The scene is drawn with Qt's painter and JPEG writer; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    try {
        fs::create_directories(folder);
        const Camera camera = prepareCamera(folder / "camera", options["--fake-gphoto2"]);

        // The scheduler keeps its folder here unless its filters could not reach it.
        const fs::path schedulerParent = folder / "printer";
        fs::create_directories(schedulerParent);
        if (geteuid() != 0 || othersCanReach(schedulerParent)) {
            fs::permissions(schedulerParent,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            setenv("TMPDIR", schedulerParent.c_str(), 1);
        }
        auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
        unsetenv("TMPDIR");
        if (!started.cupsd) {
            std::cerr << "mivobox-simulated-devices: no print scheduler: " << started.whyNot
                      << "\n";
            return 1;
        }
        mivo::simulated::PrintCollector collector(started.cupsd->outputFile("DP-DS620"), prints);

        mivo::testing::TerminalSimulator::Options terminalOptions;
        terminalOptions.dialect = mivo::testing::TerminalSimulator::Dialect::wafer;
        terminalOptions.scenario = mivo::testing::TerminalSimulator::Scenario::approve;
        mivo::testing::TerminalSimulator terminal(terminalOptions);

        const std::string server = started.cupsd->socketPath().string();
        {
            std::ofstream env(folder / "devices.env.part");
            env << "TARNWELL_GPHOTO_DIR=" << camera.runtime.string() << "\n"
                << "CUPS_SERVER=" << server << "\n"
                << "MIVOBOX_CARD_READER=" << terminal.ttyPath() << "\n";
        }
        fs::rename(folder / "devices.env.part", folder / "devices.env");
        std::cout << "Simulated camera: Canon EOS 2000D behind gphoto2 (" << camera.runtime.string()
                  << "), live view at 30 frames a second.\n"
                  << "Simulated printer: DNP DS620, queue DP-DS620 on " << server
                  << "; prints land in " << prints.string() << ".\n"
                  << "Simulated card reader: Waferstar adapter on " << terminal.ttyPath()
                  << " (approves every payment); enter it as the card terminal's port.\n"
                  << std::flush;

        const auto begun = std::chrono::steady_clock::now();
        auto stillAt = begun;
        while (!stopping && !watchedProcessGone(watched)) {
            const auto now = std::chrono::steady_clock::now();
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - begun);
            writeAtomically(camera.frame, movingSceneJpeg(QSize(640, 426), since));
            if (now - stillAt >= 1s) {
                writeAtomically(camera.still, movingSceneJpeg(QSize(3000, 2000), since));
                stillAt = now;
            }
            // Waiting for a print paces the scene at about 20 frames a second.
            const fs::path kept = collector.collect(50);
            if (!kept.empty()) {
                std::cout << "Printed: " << kept.string() << "\n" << std::flush;
            }
        }
        fs::remove(folder / "devices.env");
        started.cupsd->stop();
    } catch (const std::exception& error) {
        std::cerr << "mivobox-simulated-devices: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
