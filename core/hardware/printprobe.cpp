/*
 * Runs an outside helper program and turns every ending into either its output or one line of
 * failure text, then reads values out of that output. run_printprobe works through its checks in
 * order and returns at the first that fails; only a run that ended by itself reaches
 * printprobe_outcome, which judges the exit status. line_value picks a value by its key, and the
 * parse functions turn such text into numbers. PrintprobeAvailability takes the failure part of
 * successive outcomes and logs only the changes.
 */
#include "core/hardware/printprobe.h"

#include "core/hardware/helper_run.h"
#include "core/hardware/print_log.h"
#include "core/hardware/unicode_text.h"

#include <charconv>
#include <system_error>

namespace nativecore::hardware {
namespace {

template <class Number>
std::optional<Number> parseDecimal(std::string_view value) {
    // from_chars stops at the first character that does not fit, so success alone is not enough:
    // "12x" parses as 12 but leaves end before the x and is refused. A number too big for the type
    // comes back as an error.
    if (value.empty()) {
        return std::nullopt;
    }
    Number number{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

// from_chars takes no "+"; a sign may not be followed by another.
std::string_view withoutPlus(std::string_view value) {
    // "+5" becomes "5", while "+-5" and a lone "+" keep their plus and are therefore refused by
    // parseDecimal.
    if (value.starts_with('+') && value.size() > 1 && value[1] != '-' && value[1] != '+') {
        value.remove_prefix(1);
    }
    return value;
}

std::string exitCodeText(const platform::ExitStatus& status) {
    if (status.kind == platform::ExitStatus::Kind::exited) {
        return std::to_string(status.value);
    }
    return status.text();
}

} // namespace

std::filesystem::path printprobePath(const std::filesystem::path& programFolder) {
    return programFolder / "tools" / "dnp_status" / "printprobe";
}

PrintprobeOutcome printprobe_outcome(const platform::ExitStatus& status, std::string_view out,
                                     std::string_view err) {
    if (status.success()) {
        return {fromUtf8Lossy(out), std::nullopt};
    }
    // Trimmed first, so that standard error holding only line ends counts as blank. Exit code 2
    // with "no paper\n" gives "helper exited with 2: no paper".
    const std::string error = trimUnicodeWhitespace(fromUtf8Lossy(err));
    std::string failure = "helper exited with " + exitCodeText(status);
    if (!error.empty()) {
        failure += ": " + error;
    }
    return {std::nullopt, std::move(failure)};
}

PrintprobeOutcome run_printprobe(const std::optional<std::filesystem::path>& programFile,
                                 const std::vector<std::string>& environment,
                                 std::chrono::milliseconds timeLimit) {
    if (!programFile) {
        return {std::nullopt,
                "could not resolve running executable path: " +
                    std::make_error_code(std::errc::no_such_file_or_directory).message()};
    }
    // A bare file name such as "app" has no folder to look under.
    if (!programFile->has_parent_path()) {
        return {std::nullopt, "running executable path has no parent directory"};
    }
    const std::filesystem::path helper = printprobePath(programFile->parent_path());
    std::error_code missing;
    // With an error code, exists does not throw; a path that cannot be examined is also reported
    // as not found.
    if (!std::filesystem::exists(helper, missing)) {
        return {std::nullopt, "helper not found at " + helper.string()};
    }
    platform::ChildProcessOptions options;
    options.program = helper.string();
    options.environment = environment;
    HelperRun run;
    try {
        run = runHelper(std::move(options), timeLimit);
    } catch (const std::system_error& error) {
        return {std::nullopt, "failed to run " + helper.string() + ": " + error.code().message()};
    }
    // A missing status means the time limit ran out, so there is no exit code to judge.
    if (!run.status) {
        return {std::nullopt, "helper did not end within " + std::to_string(timeLimit.count()) +
                                  " ms and was ended"};
    }
    return printprobe_outcome(*run.status, run.out, run.err);
}

std::string line_value(std::string_view text, std::string_view key) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string trimmed = trimUnicodeWhitespace(line);
        if (std::string_view(trimmed).starts_with(key)) {
            return trimUnicodeWhitespace(std::string_view(trimmed).substr(key.size()));
        }
    }
    // A missing key and a key with nothing after it give the same empty text, which the parse
    // functions turn into an absent number.
    return {};
}

std::optional<std::int64_t> parseSignedStatus(std::string_view value) {
    return parseDecimal<std::int64_t>(withoutPlus(value));
}

std::optional<std::uint32_t> parseUnsigned32(std::string_view value) {
    value = withoutPlus(value);
    if (value.starts_with('-')) {
        return std::nullopt;
    }
    return parseDecimal<std::uint32_t>(value);
}

std::optional<std::uint64_t> parseUnsigned64(std::string_view value) {
    value = withoutPlus(value);
    if (value.starts_with('-')) {
        return std::nullopt;
    }
    return parseDecimal<std::uint64_t>(value);
}

void PrintprobeAvailability::note(const std::optional<std::string>& failure,
                                  const platform::KnownFolders& folders) {
    // Held while logging too, so that messages from several threads appear in the order of the
    // changes they report.
    std::lock_guard lock(mutex_);
    if (!failure) {
        if (remembered_) {
            print_log("DNP status helper is available again.", folders);
            remembered_.reset();
        }
        return;
    }
    // An empty remembered_ differs from any text, so a first failure is logged. The failures A, A,
    // B and then two successes give three messages: A, B and available again.
    if (remembered_ != failure) {
        print_log("DNP status helper unavailable: " + *failure, folders);
        remembered_ = failure;
    }
}

} // namespace nativecore::hardware
