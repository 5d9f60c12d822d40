/*
 * Reads the m0 values of one factor group from an adjustment listing and scales the weight factors
 * stored in the parameter record by them. FactorLines ties each search text in the listing to a
 * record column; ReadVarianceFactors collects one value, or none, per column; ApplyVarianceFactors
 * writes the products, rounded through AdaptedFactor, and names the columns it changed.
 */
#include "shell/weight_factors.h"

#include <cerrno>
#include <cstring>

#include "records/control_record.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace lota::shell {

// Observations give three lines, and each GPS group gives ten, for groups 0 to 9. The point search
// texts carry one blank more before the number than the vector texts.
std::vector<FactorLine> FactorLines(FactorGroup group) {
  switch (group) {
    case FactorGroup::kObservations:
      return {{"m0 Strecken", "M0-Strecken"},
              {"m0 Richtungen", "M0-Richtungen"},
              {"m0 Höhenunterschiede", "M0-Höhen"}};
    case FactorGroup::kGpsVectors:
    case FactorGroup::kGpsPoints: {
      std::vector<FactorLine> lines;
      const bool vectors = group == FactorGroup::kGpsVectors;
      for (int g = 0; g <= 9; ++g) {
        // The group number right-aligned in two characters, as the listing writes it.
        const std::string number = PasStr(static_cast<long long>(g), 2);
        lines.push_back(vectors ? FactorLine{"m0 GPS-Vektoren Gruppe" + number,
                                             "M0-Vektorgruppe" + number}
                                : FactorLine{"m0 GPS-Punkte Gruppe " + number,
                                             "M0 GPS-Punktgruppe" + number});
      }
      return lines;
    }
  }
  return {};
}

std::string_view AdaptationQuestion(FactorGroup group) {
  switch (group) {
    case FactorGroup::kObservations: return "Gewichtsfaktoren anpassen";
    case FactorGroup::kGpsVectors: return "Gewichtsfaktoren GPS-Vektoren anpassen";
    case FactorGroup::kGpsPoints: return "Gewichtsfaktoren GPS-Punkte anpassen";
  }
  return {};
}

bool ReadVarianceFactors(const fs::path& listing, FactorGroup group, VarianceFactors& factors,
                         std::string& error) {
  // The output is cleared first, so on any failure the caller gets an empty map.
  factors.clear();
  TextReader reader;
  if (!reader.Open(listing)) {
    error = "Kann " + listing.string() + " nicht lesen: " + std::strerror(errno);
    return false;
  }
  const std::vector<FactorLine> wanted = FactorLines(group);
  VarianceFactors found;
  std::string line;
  while (reader.ReadLine(line)) {
    // Each line is tested against every search text, and a later matching line overwrites an
    // earlier value for the same column.
    for (const FactorLine& factor : wanted) {
      if (line.find(factor.search) == std::string::npos) continue;
      const std::size_t colon = line.find(':');
      const std::string_view value =
          colon == std::string::npos ? std::string_view() : Trim(std::string_view(line).substr(colon + 1));
      double m0 = 0.0;
      // A value made only of asterisks gives an explicit empty entry. Any other text that does not
      // parse, including a line without a colon, stops with an error naming the line number.
      if (!value.empty() && value.find_first_not_of('*') == std::string_view::npos) {
        found[factor.column] = std::nullopt;  // no redundancy: no value for this kind
      } else if (ParseReal(value, m0)) {
        found[factor.column] = m0;
      } else {
        error = listing.filename().string() + ", Zeile " + std::to_string(reader.LineNumber()) +
                ": „" + std::string(Trim(line)) + "“ enthält keinen Wert nach dem ':'.";
        return false;
      }
    }
  }
  factors = std::move(found);
  return true;
}

// A missing old factor counts as 1.0, and for GPS groups so does a non-positive one. The product
// is formatted with five decimals and read back: m0 1.234567 times 2 gives 2.46913.
double AdaptedFactor(double m0, std::optional<double> old, bool gps_group) {
  double base = old.value_or(1.0);
  if (gps_group && base <= 0.0) base = 1.0;
  double value = 0.0;
  ParseReal(std::string(Trim(PasStr(m0 * base, 8, 5))), value);
  return value;
}

std::vector<std::string> ApplyVarianceFactors(ParameterRecord& record, FactorGroup group,
                                              const VarianceFactors& factors) {
  std::vector<std::string> changed;
  const bool gps = group != FactorGroup::kObservations;
  for (const FactorLine& line : FactorLines(group)) {
    const auto found = factors.find(line.column);
    // Columns not found, or found without a value, keep their old factor and are not reported. The
    // changed columns follow the FactorLines order.
    if (found == factors.end() || !found->second) continue;
    record.Set(line.column, AdaptedFactor(*found->second, record.Float(line.column), gps));
    changed.push_back(line.column);
  }
  return changed;
}

}  // namespace lota::shell
