/*
 * Writes a paged listing through one TextWriter. BeginEntry starts a sheet for a section on its
 * first entry, or once the counted lines pass the sheet length. NewSheet prints the run header and
 * the section's heads as uncounted lines, while Line and LineWithoutMargin count each body line.
 * Discard silences all output until the next Create or Append.
 */
#include "text/listing.h"

#include "text/number_format.h"

namespace lota {

bool Listing::Create(const std::filesystem::path& path) {
  discard_ = false;
  return writer_.Create(path);
}

bool Listing::Append(const std::filesystem::path& path) {
  discard_ = false;
  return writer_.Append(path);
}

void Listing::Discard() { discard_ = true; }

void Listing::Raw(std::string_view text) {
  if (discard_ || !writer_.IsOpen()) return;
  writer_.WriteLine(text);
}

// The count goes up even while output is discarded or the file is closed, so sheet breaks fall on
// the same lines either way.
void Listing::Line(std::string_view text) {
  LineUncounted(text);
  ++sheet_lines_;
}

void Listing::LineUncounted(std::string_view text) {
  if (discard_ || !writer_.IsOpen()) return;
  writer_.WriteBlanks(static_cast<std::size_t>(margin_));
  writer_.WriteLine(text);
}

void Listing::LineWithoutMargin(std::string_view text) {
  Raw(text);
  ++sheet_lines_;
}

void Listing::NewSheet(ListingSection& section) {
  ++section.sheet;
  LineUncounted("\f");
  LineUncounted(header_.program_line);
  LineUncounted("NETZAUSGLEICHUNG: " + header_.title);
  LineUncounted();
  LineUncounted("Berechnet: " + header_.date + " - " + PasStr(header_.time, 6, 2) + " Uhr.");
  LineUncounted();
  LineUncounted(header_.listing_kind);
  LineUncounted();
  LineUncounted(section.title + PasStr(static_cast<long long>(section.sheet), 3));
  LineUncounted();
  for (const auto& h : section.heads) LineUncounted(h);
  LineUncounted(std::string(static_cast<std::size_t>(section.rule_length), '='));
  // The header lines were written uncounted, so the section says how many lines a fresh sheet
  // starts with.
  sheet_lines_ = section.count_after_header;
}

bool Listing::BeginEntry(ListingSection& section) {
  // With lines_per_sheet_ 60, the break comes once 61 lines have been counted; true tells the
  // caller a header was printed.
  if (section.sheet == 0 || sheet_lines_ > lines_per_sheet_) {
    NewSheet(section);
    return true;
  }
  return false;
}

bool Listing::Close() { return writer_.Close(); }

}  // namespace lota
