#pragma once

#include "core/hardware/boundary_records.h"
#include "core/hardware/installed_printers.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Printing an image file on the selected printer: one run of the print-job program per copy,
// each its own spooler job, on a sharpened temporary copy of the image. Every step that matters
// goes to the print log.
namespace nativecore::hardware {

// When the last job of this process ended with exit code 0, in milliseconds since 1970; 0 while
// none has. The printer status leaves the printer alone for a while after it.
extern std::atomic<std::uint64_t> last_print_submitted_ms;

// A job normally takes seconds; one that has not ended after this is taken for hung.
inline constexpr std::chrono::milliseconds printJobTimeLimit{180000};

// The file name of the print-job program, found beside the running program.
inline constexpr const char* printJobProgramName = "mivobox-printjob";

struct PrintSetup {
    PrinterCatalog printers; // also names the folders: print log, settings, temp
    std::optional<std::filesystem::path> jobProgram; // absent when it cannot be found
    std::vector<std::string> environment;            // the job program's whole environment
    std::chrono::milliseconds jobTimeLimit = printJobTimeLimit;
    std::atomic<std::uint64_t>* lastSubmitted = &last_print_submitted_ms;
};

// The system's printers and the print-job program beside the running program, with this
// process's environment.
PrintSetup shippingPrintSetup();

// The outcome with its status texts.
PrintJobStatus printJobStatus(bool ok, std::string printer, const std::string& code,
                              std::string detail);

// One job: the image on the printer as its own document "Mivobox Print <epoch ms>".
PrintJobStatus run_print_job(const std::filesystem::path& path, const std::string& printer,
                             bool cut_paper, bool dnp_enhancements, const PrintSetup& setup);

// The image on the selected printer, once per copy (0 counts as 1), stopping at the first job
// that fails. The sharpened copy lives for this call only.
PrintJobStatus print_photo(const std::filesystem::path& path, std::uint32_t copies, bool cut_paper,
                           const PrintSetup& setup);

// One uncut copy of the last captured photo, with the hardware state locked for the whole print.
PrintJobStatus print_last_photo(const PrintSetup& setup);

} // namespace nativecore::hardware
