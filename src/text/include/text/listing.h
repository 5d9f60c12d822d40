// Listings: printable text files made of sheets.
//
// Every line starts with the left margin (blanks); a sheet starts with a line holding a form feed
// and the sheet header. The sheet line count is the number of lines on the current sheet as the
// section writers account for it: Line() adds one, some writers add or set it explicitly.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_file.h"

namespace lota {

// The texts that every sheet header repeats.
struct SheetHeaderText {
  std::string program_line;   // "LOTAWIN Ver. 1.0.0.0"
  std::string title;          // the listing title of "$AU"
  std::string date;           // "dd.mm.yyyy"
  double time = 0.0;          // hours + minutes / 100
  std::string listing_kind;   // "Abriss vor der Ausgleichung"
};

// One section of a listing that carries sheet headers (points, distances, ...).
struct ListingSection {
  std::string title;               // line 9 before the sheet number, e.g. "Gemessene Strecken Seite "
  std::vector<std::string> heads;  // the column heads
  int rule_length = 0;             // length of the rule of '=' under the heads
  int count_after_header = 0;      // sheet line count set after the header
  int sheet = 0;                   // number of the current sheet of this section, 0 before the first
};

class Listing {
 public:
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Creates the listing file; false (errno set) when it cannot be created.
  bool Create(const std::filesystem::path& path);
  // Opens an existing listing to add to its end (created when missing).
  bool Append(const std::filesystem::path& path);
  // From now on nothing more is written (later passes of the chain write no listing).
  void Discard();
  bool IsOpen() const { return writer_.IsOpen(); }
  // Whether a line given now reaches the file (the lines are counted either way): a writer that
  // makes a line from many numbers can leave it empty when it would not.
  bool Writes() const { return !discard_ && writer_.IsOpen(); }

  void SetMargin(int margin) { margin_ = margin < 0 ? 0 : margin; }
  int Margin() const { return margin_; }
  void SetLinesPerSheet(int lines) { lines_per_sheet_ = lines; }
  int LinesPerSheet() const { return lines_per_sheet_; }
  void SetHeader(SheetHeaderText header) { header_ = std::move(header); }
  SheetHeaderText& Header() { return header_; }

  int SheetLines() const { return sheet_lines_; }
  void SetSheetLines(int n) { sheet_lines_ = n; }
  void AddSheetLines(int n) { sheet_lines_ += n; }

  // Margin + text; counts one line.
  void Line(std::string_view text = {});
  // Margin + text; not counted.
  void LineUncounted(std::string_view text = {});
  // Text without the margin; counts one line.
  void LineWithoutMargin(std::string_view text);

  // Before an entry of a section: starts the section's first sheet, or a new one when the sheet
  // line count exceeds the lines per sheet. Returns true when a sheet header was written.
  bool BeginEntry(ListingSection& section);
  // Writes a new sheet header of the section unconditionally (sheet number + 1).
  void NewSheet(ListingSection& section);

  // Flushes and closes; false when a write failed.
  bool Close();

 private:
  void Raw(std::string_view text);

  TextWriter writer_;
  bool discard_ = false;
  int margin_ = 0;
  int lines_per_sheet_ = 0;
  int sheet_lines_ = 0;
  SheetHeaderText header_;
};

}  // namespace lota
