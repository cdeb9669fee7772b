#pragma once

#include "testing/soak/soak_sample.h"

#include <filesystem>
#include <string>
#include <vector>

// The samples of one long run, written as a CSV (one row per sample, one column per figure, the
// store's tables as "rows:<table>" and the folders as "files:<name>") and drawn as curves.
namespace mivo::soak {

class SoakRecord {
  public:
    void add(SoakSample sample) { samples_.push_back(std::move(sample)); }
    const std::vector<SoakSample>& samples() const { return samples_; }

    // The header and a row per sample. A table or folder missing from a sample is left empty.
    std::string csv() const;
    // Writes csv() to the file (its folder made when missing), replacing what was there, so
    // that a run that stops half-way leaves the samples taken so far.
    void writeCsv(const std::filesystem::path& file) const;

  private:
    std::vector<SoakSample> samples_;
};

// Where a run's CSV and plot go: the build's "soak" folder beside its screenshots.
std::filesystem::path soakOutputFolder();

// Draws the curves of a CSV that SoakRecord wrote into a PNG (Python's matplotlib): memory,
// process counts, live objects, store rows and files, each over the sessions. Empty when the
// picture was written, else why not (no python3 or matplotlib, a failed draw).
std::string plotSoak(const std::filesystem::path& csv, const std::filesystem::path& png);

} // namespace mivo::soak
