// The a-priori weight factors adapted from the variance factors of the listing after the
// adjustment (LOTA.NDA): each factor becomes m0 × the old factor.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/parameters.h"

namespace lota::shell {

namespace fs = std::filesystem;

// The three groups of factors the dialog adapts, each on its own.
enum class FactorGroup {
  kObservations,  // distances, directions, height differences
  kGpsVectors,    // GPS vector groups 0-9
  kGpsPoints,     // GPS point groups 0-9
};

// A line of the listing that carries a factor: its search text and the field it updates.
struct FactorLine {
  std::string search;  // "m0 Strecken", "m0 GPS-Vektoren Gruppe 3", "m0 GPS-Punkte Gruppe  3"
  std::string column;  // "M0-Strecken", "M0-Vektorgruppe 3", "M0 GPS-Punktgruppe 3"
};
std::vector<FactorLine> FactorLines(FactorGroup group);
// The question asked before adapting ("Gewichtsfaktoren anpassen", ...).
std::string_view AdaptationQuestion(FactorGroup group);

// The m0 of each field found in the listing (nothing for the marker "***********" that stands
// where the redundancy is not positive); a later matching line overrides an earlier one.
using VarianceFactors = std::map<std::string, std::optional<double>>;

// Reads the whole listing (Windows-1252 or UTF-8 lines) before anything is changed. False with a
// German message when it cannot be read, or when a matching line has no number after its ':'.
bool ReadVarianceFactors(const fs::path& listing, FactorGroup group, VarianceFactors& factors,
                         std::string& error);

// The new factor: m0 × old, written with 5 decimals in 8 characters and read back. An empty old
// factor counts as 1 (the control file then gave the reader no value and it used 1); for the GPS
// groups an old factor not above 0 counts as 1 as well, while a 0 of the other kinds stays 0.
double AdaptedFactor(double m0, std::optional<double> old, bool gps_group);

// Applies the factors found to the record; the fields without a value (or with the marker) stay.
// Returns the fields changed.
std::vector<std::string> ApplyVarianceFactors(ParameterRecord& record, FactorGroup group,
                                              const VarianceFactors& factors);

}  // namespace lota::shell
