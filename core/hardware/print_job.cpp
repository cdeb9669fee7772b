/*
 * Prints an image by running a separate job program once per copy and turning the way each run
 * ended into a status. Control goes from print_last_photo, which holds the hardware state, to
 * print_photo, which picks the printer and makes the sharpened copy, and on to run_print_job for
 * each copy. A run that succeeds stores its time through setup.lastSubmitted, which by default is
 * the counter that the printer status reads before it probes the printer.
 */
#include "core/hardware/print_job.h"

#include "core/hardware/hardware_state.h"
#include "core/hardware/helper_run.h"
#include "core/hardware/print_log.h"
#include "core/hardware/print_sharpening.h"
#include "core/hardware/runtime_folders.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/status_text.h"
#include "core/hardware/unicode_text.h"

#include <system_error>

namespace nativecore::hardware {

std::atomic<std::uint64_t> last_print_submitted_ms{0};

namespace {

const char* truthText(bool value) {
    return value ? "true" : "false";
}

// Decoding comes first because a program's output may hold bytes that are not UTF-8. Trimming then
// drops the line break that usually ends such output, so it does not split the log entry.
std::string trimmedOutput(const std::string& bytes) {
    return trimUnicodeWhitespace(fromUtf8Lossy(bytes));
}

// What a print-job program is told; an argument vector, so no text is ever read as a command.
std::vector<std::string> jobArguments(const std::filesystem::path& path, const std::string& printer,
                                      const std::string& document, bool cut_paper,
                                      bool dnp_enhancements, const std::string& cutOption) {
    // Each flag and its value are separate elements, so a space or a quote in a path or printer
    // name needs no escaping.
    return {"--image",
            path.string(),
            "--printer",
            printer,
            "--document",
            document,
            "--cut-paper",
            truthText(cut_paper),
            "--dnp-enhancements",
            truthText(dnp_enhancements),
            "--cut-option",
            cutOption};
}

// Removes the temporary copy when the call ends, however it ends; a failure to remove is ignored.
struct TemporaryCopy {
    // Stays empty when sharpening failed. The caller's own file is printed then, and it must not
    // be deleted here.
    std::optional<std::filesystem::path> path;
    ~TemporaryCopy() {
        if (path) {
            // The overload with an error code reports a failed removal without throwing; an
            // exception leaving a destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove(*path, ignored);
        }
    }
};

} // namespace

PrintSetup shippingPrintSetup() {
    PrintSetup setup{systemPrinterCatalog(), std::nullopt, inheritedEnvironment()};
    // When the program's folder cannot be found, jobProgram stays empty. That is no error yet:
    // run_print_job reports it when a print is asked for.
    if (const auto program = runningProgramPath(); program && program->has_parent_path()) {
        setup.jobProgram = program->parent_path() / printJobProgramName;
    }
    return setup;
}

PrintJobStatus printJobStatus(bool ok, std::string printer, const std::string& code,
                              std::string detail) {
    StatusText text = status_text(code, std::move(detail));
    return {ok, std::move(printer), std::move(text.code), std::move(text.detail),
            std::move(text.message)};
}

PrintJobStatus run_print_job(const std::filesystem::path& path, const std::string& printer,
                             bool cut_paper, bool dnp_enhancements, const PrintSetup& setup) {
    const platform::KnownFolders& folders = setup.printers.folders();
    print_log("Print requested: path='" + path.string() + "' printer='" + printer + "' cut_paper=" +
                  truthText(cut_paper) + " dnp_enhancements=" + truthText(dnp_enhancements),
              folders);
    // Built once, so that the name handed to the job program and the name in the log entry are the
    // same.
    const std::string document = "Mivobox Print " + epoch_millis_text();
    if (!setup.jobProgram) {
        return printJobStatus(false, printer, "printer.command_start_failed",
                              "could not resolve running executable path");
    }
    platform::ChildProcessOptions options;
    options.program = setup.jobProgram->string();
    options.arguments = jobArguments(path, printer, document, cut_paper, dnp_enhancements,
                                     readPrinterCutOption(folders));
    options.environment = setup.environment;
    HelperRun run;
    // A failure to start the program becomes a status here. Other exceptions pass through to the
    // caller, and the temporary copy is still removed as the stack unwinds.
    try {
        run = runHelper(std::move(options), setup.jobTimeLimit);
    } catch (const std::system_error& error) {
        return printJobStatus(false, printer, "printer.command_start_failed",
                              error.code().message());
    }
    // No exit status means that the time limit ran out. The caller gets the same code as for a
    // failed exit, with an empty detail, so only the log tells the two apart.
    if (!run.status) {
        print_log("Print command for printer '" + printer + "' did not end within " +
                      std::to_string(setup.jobTimeLimit.count()) + " ms and was ended.",
                  folders);
        return printJobStatus(false, printer, "printer.command_failed", "");
    }
    if (!run.status->success()) {
        print_log("Print command failed for printer '" + printer + "': " + trimmedOutput(run.err),
                  folders);
        return printJobStatus(false, printer, "printer.command_failed", "");
    }
    print_log("Print submitted for printer '" + printer + "', document '" + document + "'. " +
                  trimmedOutput(run.out),
              folders);
    // Reached only after a successful exit, so a failed or hung job leaves the time of the last
    // good one in place.
    setup.lastSubmitted->store(epochMillis());
    return printJobStatus(true, printer, "printer.submitted", printer);
}

PrintJobStatus print_photo(const std::filesystem::path& path, std::uint32_t copies, bool cut_paper,
                           const PrintSetup& setup) {
    const platform::KnownFolders& folders = setup.printers.folders();
    const auto selected = selectedPrinter(setup.printers.listPrintersWithSelection());
    if (!selected) {
        // Two cases look alike up to here. A stored name without a matching printer gives "not
        // installed" with that name as detail; no stored name means that nothing was ever chosen.
        if (auto stored = readSelectedPrinter(folders)) {
            return printJobStatus(false, "", "printer.not_installed", std::move(*stored));
        }
        return printJobStatus(false, "", "printer.none_selected", "");
    }
    // Checked before sharpening, so an unplugged printer costs neither decoding nor a temporary
    // file.
    if (isUsbPrinterDisconnected(*selected)) {
        return printJobStatus(false, selected->name, "printer.usb_disconnected", "");
    }
    const bool dnp = isDnpDs620(*selected);
    const std::uint32_t jobs = copies == 0 ? 1 : copies;

    // Declared outside the loop because all copies print from the same file: it is sharpened once
    // and must exist until the last job has ended. The destructor covers the early exits too.
    TemporaryCopy temporary;
    std::filesystem::path printPath = path;
    auto sharpened = sharpen_for_print(path, folders);
    if (auto* copy = std::get_if<std::filesystem::path>(&sharpened)) {
        temporary.path = *copy;
        printPath = *copy;
    } else {
        // Failed sharpening does not stop the print: printPath still names the original image, and
        // the reason goes to the log.
        print_log("Print sharpening skipped for '" + path.string() +
                      "': " + std::get<std::string>(sharpened),
                  folders);
    }

    PrintJobStatus result;
    // Jobs run one after another, and result holds the latest. With 3 copies and a failure in the
    // second, the first is already submitted, the third is not started and the caller gets the
    // failure. Since jobs is at least 1, result is always set by a run.
    for (std::uint32_t job = 0; job < jobs; ++job) {
        result = run_print_job(printPath, selected->name, cut_paper, dnp, setup);
        if (!result.ok) {
            break;
        }
    }
    return result;
}

PrintJobStatus print_last_photo(const PrintSetup& setup) {
    return withHardwareState([&](HardwareState& state) {
        if (!state.last_photo) {
            return printJobStatus(false, "", "printer.take_photo_first", "");
        }
        // The path is passed by reference into the held state, so the state must not change until
        // print_photo returns.
        return print_photo(state.last_photo->path, 1, false, setup);
    });
}

} // namespace nativecore::hardware
