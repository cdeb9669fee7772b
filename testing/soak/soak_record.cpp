/*
 * Turns the collected samples into CSV text, saves it so that a reader never meets a half-written
 * file, and runs a Python script that draws it. The columns for tables and folders are not fixed:
 * csv() first gathers the names across the samples, then writes the header and rows from the same
 * sorted sets, so that the columns line up. writeCsv() has to come before plotSoak(), which is
 * only given the path of the finished CSV.
 */
#include "testing/soak/soak_record.h"

#include "platform/child_process.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace mivo::soak {

namespace {

// Two decimals, in units of 1024 * 1024 bytes: 1572864 becomes "1.50". The buffer has room for the
// largest 64-bit count, which needs 13 digits before the point.
std::string megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// A figure name as one CSV field: quoted when it holds a separator or a quote.
std::string field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) {
        return text;
    }
    // Quotes inside are doubled, so rows:a"b is written as "rows:a""b".
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The union of the names over the samples, so that a table which first appears late in the run
// still gets a column in each row. The set also sorts them, which keeps the column order
// independent of the order of the samples.
template <typename Pick>
std::set<std::string> namesOf(const std::vector<SoakSample>& samples, Pick pick) {
    std::set<std::string> names;
    for (const SoakSample& sample : samples) {
        for (const auto& [name, value] : pick(sample)) {
            names.insert(name);
        }
    }
    return names;
}

} // namespace

std::string SoakRecord::csv() const {
    const auto tables = namesOf(samples_, [](const SoakSample& s) { return s.tableRows; });
    const auto folders = namesOf(samples_, [](const SoakSample& s) { return s.folderFiles; });
    std::ostringstream out;
    out << "sessions,elapsed_s,rss_mb,peak_rss_mb,rss_anon_mb,rss_file_mb,heap_mb,open_files,"
           "threads,children,zombie_children,live_objects,widgets";
    for (const std::string& table : tables) {
        out << ',' << field("rows:" + table);
    }
    for (const std::string& folder : folders) {
        out << ',' << field("files:" + folder);
    }
    out << '\n';
    // The values follow the order of the header's names; a figure added to one must be added at
    // the same place in the other.
    for (const SoakSample& s : samples_) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.1f", s.elapsedSeconds);
        out << s.sessions << ',' << elapsed << ',' << megabytes(s.process.residentBytes) << ','
            << megabytes(s.process.peakResidentBytes) << ','
            << megabytes(s.process.anonymousResidentBytes) << ','
            << megabytes(s.process.fileResidentBytes) << ',' << megabytes(s.heapInUseBytes) << ','
            << s.process.openFiles << ',' << s.process.threads << ',' << s.process.children << ','
            << s.process.zombieChildren << ',' << s.liveObjects << ',' << s.widgets;
        for (const std::string& table : tables) {
            // The comma is written even when the name is missing, so that later values stay under
            // their own headings.
            out << ',';
            if (const auto found = s.tableRows.find(table); found != s.tableRows.end()) {
                out << found->second;
            }
        }
        for (const std::string& folder : folders) {
            out << ',';
            if (const auto found = s.folderFiles.find(folder); found != s.folderFiles.end()) {
                out << found->second;
            }
        }
        out << '\n';
    }
    return out.str();
}

void SoakRecord::writeCsv(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    // Written beside the target, so that the rename stays within one folder and swaps the old CSV
    // for the new one in a single step.
    const std::filesystem::path partial = file.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << csv();
        // Flushed explicitly because the destructor would swallow a failed write; the throw leaves
        // the previous CSV in place. The block closes the stream before the rename.
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, file);
}

std::filesystem::path soakOutputFolder() {
    return MIVO_SOAK_DIR;
}

std::string plotSoak(const std::filesystem::path& csv, const std::filesystem::path& png) {
    platform::ChildProcessOptions options;
    options.program = "python3";
    options.arguments = {MIVO_SOAK_PLOT_SCRIPT, csv.string(), png.string()};
    // Agg draws without a display, and matplotlib keeps its configuration and cache beside the
    // picture instead of in the home folder.
    options.environment = {"PATH=/usr/bin:/bin", "MPLBACKEND=Agg",
                           "MPLCONFIGDIR=" + (png.parent_path() / ".matplotlib").string()};
    options.stdinMode = platform::StreamMode::null;
    options.stdoutMode = platform::StreamMode::null;
    try {
        platform::ChildProcess plot(options);
        // Standard error is read before the wait, since a child that fills an unread pipe would
        // block and never exit.
        const std::string errors =
            plot.readToEnd(platform::ChildProcess::Stream::stderrStream, std::chrono::seconds(120));
        const auto status = plot.wait(std::chrono::seconds(5));
        if (!status) {
            plot.kill();
            return "the plot did not finish within two minutes";
        }
        if (!status->success()) {
            return "the plot failed (" + status->text() + "): " + errors;
        }
    } catch (const std::exception& error) {
        // A failure to start or read the child becomes a message, so a missing plot does not end
        // the run with an exception.
        return std::string("cannot run python3: ") + error.what();
    }
    return {};
}

} // namespace mivo::soak
