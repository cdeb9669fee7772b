/*
 * Works out a printer's condition from the spooler's status bits and, when the time is right, from
 * a probe of the printer itself. printer_status picks the printer and query_printer_status gathers
 * both sources; decidePrinterStatus reduces them to flags and one code, and the supply figures are
 * added afterwards. The decision depends only on its inputs. The monitor keeps the last logged
 * name and code, so that repeated polling does not fill the print log.
 */
#include "core/hardware/printer_status.h"

#include "core/hardware/helper_run.h"
#include "core/hardware/print_job.h"
#include "core/hardware/print_log.h"
#include "core/hardware/runtime_folders.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/status_text.h"

#include <cstdio>

namespace nativecore::hardware {
namespace {

// The spooler's printer status bits (P) and job status bits (J) that each decision reads.
constexpr std::uint32_t paperOutPrinterBits = 0x50;     // paper out, paper problem
constexpr std::uint32_t paperOutJobBits = 0x40;         // paper out
constexpr std::uint32_t offlinePrinterBits = 0x2001080; // offline, not available, server offline
constexpr std::uint32_t offlineJobBits = 0x20;          // offline
constexpr std::uint32_t errorPrinterBits = 0x74085B; // paused, error, jam, paper, bin, toner, ...

void setStatusText(PrinterStatus& status, const std::string& code, std::string detail) {
    StatusText text = status_text(code, std::move(detail));
    status.code = std::move(text.code);
    status.detail = std::move(text.detail);
    status.message = std::move(text.message);
}

std::string hex8(std::uint32_t value) {
    // Eight hex digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// The code for the facts, the first rule that applies.
std::pair<std::string, std::string> decideCode(const SpoolerState& spooler,
                                               std::optional<std::int64_t> s, bool mediaEnd,
                                               bool dnpError, bool windowsPaperOut, bool online,
                                               bool windowsError) {
    // Without a number, bits and group are 0. The caller then leaves mediaEnd and dnpError false,
    // so only the spooler rules below can apply.
    const auto bits = s ? static_cast<std::uint64_t>(*s) : 0;
    const auto group = static_cast<std::uint16_t>((bits >> 16) & 0xFFFF);
    // Must come before the dnpError rule, since used-up media sets that flag too and would
    // otherwise end as a hardware error. 0x00010008 gives paper out and 0x00010010 ribbon out;
    // with both bits set the ribbon is named.
    if (mediaEnd) {
        return {(bits & 0x10) ? "printer.ribbon_out" : "printer.paper_out", ""};
    }
    if (dnpError) {
        // dnpError is set only when s holds a value, so s can be read here. A negative number or a
        // set bit 31 is handled before the group, which has no meaning then.
        if (*s < 0 || (bits & 0x80000000u)) {
            return {"printer.no_response", ""};
        }
        if (group == 2) {
            // The order of the table decides when several bits are set: 0x00020003 reports the
            // open cover and not the jam. A bit outside the table, as in 0x00020010, falls through
            // to the setting error.
            constexpr std::pair<std::uint64_t, const char*> coverFirst[] = {
                {0x1, "printer.cover_open"},     {0x2, "printer.paper_jam"},
                {0x4, "printer.ribbon_problem"}, {0x8, "printer.paper_problem"},
                {0x20, "printer.waste_bin"},
            };
            for (const auto& [bit, code] : coverFirst) {
                if (bits & bit) {
                    return {code, ""};
                }
            }
            return {"printer.setting_error", ""};
        }
        // Groups other than 1 and 2 have no text of their own, so the whole number goes into the
        // detail in decimal: 0x00040001 appears as 262145.
        return {"printer.hardware_error", std::to_string(*s)};
    }
    // The paper bits are also part of the general error bits, so this rule must come before the
    // Windows error to give the more exact code.
    if (windowsPaperOut) {
        return {"printer.paper_out", ""};
    }
    // A printer that reported itself unreachable has left through the dnpError rule, so here
    // offline comes from the spooler's bits.
    if (!online) {
        return {"printer.offline", ""};
    }
    if (windowsError) {
        return {"printer.windows_error", "printer_status=0x" + hex8(spooler.printer_status) +
                                             ", job_status=0x" + hex8(spooler.job_status) +
                                             ", jobs=" + std::to_string(spooler.jobs)};
    }
    // Cooling is not a fault: for 0x00010020 has_error stays false and ready stays true, and only
    // the code and its texts differ.
    if (s && group == 1 && (bits & 0x20)) {
        return {"printer.cooling", ""};
    }
    return {"printer.ready", ""};
}

// Decides whether the printer may be probed now: only for a DNP printer with an empty queue, and
// not too soon after the last submitted print.
bool printprobeDue(bool dnp, const SpoolerState& spooler, const PrinterStatusSetup& setup) {
    if (!dnp || spooler.jobs != 0) {
        return false;
    }
    const std::uint64_t submitted = setup.lastSubmitted ? setup.lastSubmitted->load() : 0;
    // 0 means that no job has been submitted, or that no counter was given, so there is nothing to
    // wait for.
    if (submitted == 0) {
        return true;
    }
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (now < 0) {
        return false; // a clock before 1970 cannot tell how long ago the print was
    }
    const auto nowMs = static_cast<std::uint64_t>(now);
    // A clock set back can put the print in the future. Unsigned subtraction would then wrap to a
    // huge age and allow the probe at once; 0 counts the print as just done.
    const std::uint64_t since = nowMs > submitted ? nowMs - submitted : 0;
    return since >= printprobeQuietMs;
}

} // namespace

PrinterStatusSetup shippingPrinterStatusSetup() {
    // The last field points to the counter that run_print_job updates by default, which is how a
    // print holds the probe back.
    return {systemPrinterCatalog(), runningProgramPath(), inheritedEnvironment(),
            printprobeTimeLimit, &last_print_submitted_ms};
}

PrinterStatus decidePrinterStatus(const SpoolerState& spooler, std::optional<std::int64_t> s) {
    const std::uint32_t p = spooler.printer_status;
    const std::uint32_t j = spooler.job_status;
    const bool windowsPaperOut = (p & paperOutPrinterBits) != 0 || (j & paperOutJobBits) != 0;
    const bool windowsOffline = (p & offlinePrinterBits) != 0 || (j & offlineJobBits) != 0;
    // Any job bit counts as an error, even one without a mask of its own. The offline bits are not
    // in errorPrinterBits; they reach has_error through online.
    const bool windowsError = ((p & errorPrinterBits) | j) != 0;

    bool mediaEnd = false;
    bool dnpError = false;
    // Without a number from the printer nothing speaks against it, so the spooler alone decides.
    bool dnpOnline = true;
    if (s) {
        const auto bits = static_cast<std::uint64_t>(*s);
        const auto group = static_cast<std::uint16_t>((bits >> 16) & 0xFFFF);
        const bool mediaBits = (bits & 0x18) != 0;
        mediaEnd = group == 1 && mediaBits;
        // Only group 1 without media bits is free of faults. A reported 0 has group 0 and counts
        // as a hardware error, unlike a missing number.
        dnpError = *s < 0 || group != 1 || mediaBits;
        dnpOnline = (bits & 0x80000000u) == 0 && *s >= 0;
    }

    PrinterStatus status;
    status.paper_out = mediaEnd || windowsPaperOut;
    status.online = dnpOnline && !windowsOffline;
    // For printer bit 0x80 alone, windowsError is false but online is false too, so has_error
    // becomes true, ready false and the code "printer.offline".
    status.has_error = dnpError || !status.online || windowsError;
    status.ready = !status.has_error;
    auto [code, detail] =
        decideCode(spooler, s, mediaEnd, dnpError, windowsPaperOut, status.online, windowsError);
    setStatusText(status, code, std::move(detail));
    return status;
}

PrinterStatus unavailablePrinterStatus(std::string printer, const std::string& code,
                                       std::string detail) {
    PrinterStatus status;
    status.printer_name = std::move(printer);
    status.has_error = true;
    setStatusText(status, code, std::move(detail));
    return status;
}

// Keeps an unknown count, None, apart from a known count of zero, Some(0).
std::string optionalNumberText(const std::optional<std::uint32_t>& value) {
    return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

std::string quotedLogText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters in the test below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\0':
            quoted += "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

PrinterStatus PrinterStatusMonitor::query_printer_status(const std::string& name,
                                                         bool dnp_enhancements,
                                                         const PrinterStatusSetup& setup) {
    const platform::KnownFolders& folders = setup.printers.folders();
    auto spooler = read_spooler_state(setup.printers.spooler(), name);
    // Without the spooler's state there is nothing to decide on, so the printer is not probed
    // either.
    if (auto* error = std::get_if<std::string>(&spooler)) {
        print_log("Printer status unavailable for '" + name + "': " + *error, folders);
        return unavailablePrinterStatus(name, "printer.status_unavailable", *error);
    }
    const SpoolerState& state = std::get<SpoolerState>(spooler);

    std::optional<std::string> output;
    // When no probe is due, output stays empty: the status rests on the spooler alone and the
    // supply fields are left unset.
    if (printprobeDue(dnp_enhancements, state, setup)) {
        PrintprobeOutcome outcome =
            run_printprobe(setup.programFile, setup.environment, setup.probeTimeLimit);
        probe_.note(outcome.failure, folders);
        output = std::move(outcome.output);
    }
    const bool available = output && line_value(*output, "DNPAVAILABLE=") == "1";
    // Read whether or not DNPAVAILABLE is 1, so a fault number still counts. The supply figures
    // below are taken only when it is 1.
    const std::optional<std::int64_t> number =
        output ? parseSignedStatus(line_value(*output, "DNPSTATUS=")) : std::nullopt;

    PrinterStatus status = decidePrinterStatus(state, number);
    if (available) {
        status.media_remaining = parseUnsigned32(line_value(*output, "DNPREMAINING="));
        status.media_type = line_value(*output, "DNPMEDIATYPE=");
        status.lifetime_prints = parseUnsigned64(line_value(*output, "DNPLIFE="));
        status.serial_number = line_value(*output, "DNPSERIAL=");
    }
    status.printer_name = name;
    return status;
}

PrinterStatus PrinterStatusMonitor::printer_status(const PrinterStatusSetup& setup) {
    const platform::KnownFolders& folders = setup.printers.folders();
    const auto selected = selectedPrinter(setup.printers.listPrintersWithSelection());
    PrinterStatus status;
    // Uses the same checks and codes as print_photo, so the status shown and a refused print give
    // the same reason.
    if (!selected) {
        auto stored = readSelectedPrinter(folders);
        status = stored ? unavailablePrinterStatus("", "printer.not_installed", std::move(*stored))
                        : unavailablePrinterStatus("", "printer.none_selected", "");
    } else if (isUsbPrinterDisconnected(*selected)) {
        status = unavailablePrinterStatus(selected->name, "printer.usb_disconnected", "");
    } else {
        status = query_printer_status(selected->name, isDnpDs620(*selected), setup);
    }
    logChange(status, folders);
    return status;
}

void PrinterStatusMonitor::logChange(const PrinterStatus& status,
                                     const platform::KnownFolders& folders) {
    // Held over the comparison, the log entry and the update, so two threads that see the same
    // change log it once.
    std::lock_guard lock(logMutex_);
    std::pair<std::string, std::string> pair{status.printer_name, status.code};
    // Only the name and the code are compared; a media count that merely goes down adds no entry.
    if (logged_ == pair) {
        return;
    }
    print_log("Printer status for '" + status.printer_name + "': " + status.code +
                  " remaining=" + optionalNumberText(status.media_remaining) +
                  " media=" + quotedLogText(status.media_type),
              folders);
    logged_ = std::move(pair);
}

PrinterStatusMonitor& printerStatusMonitor() {
    // Created on the first call and shared by all callers, so the check for repeated entries spans
    // the whole process. The language makes this initialisation thread-safe.
    static PrinterStatusMonitor monitor;
    return monitor;
}

} // namespace nativecore::hardware
