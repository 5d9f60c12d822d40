/*
 * Writes a project record as two text files with one field per line, checks and creates project
 * directories, and deletes them under the guarded-directory rules. It also maps list columns to
 * sort orders and lays out a printable project list. Field values become text through FieldText,
 * which both the file writers and the printed list use. Column widths in the list are counted in
 * UTF-8 characters, not bytes, so umlauts do not shift the columns.
 */
#include "shell/projects.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "text/file_commit.h"
#include "text/text_file.h"

namespace lota::shell {
namespace {

using tables::ProjectRecord;

// Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "Ä", which is two bytes, counts
// as 1.
std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

// The first `count` characters of a UTF-8 text.
std::string_view FirstCharacters(std::string_view utf8, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      // Cuts at the lead byte of the character after the first `count`, so a multibyte character
      // is never split; with std::string::npos the whole text is returned.
      if (seen == count) return utf8.substr(0, i);
      ++seen;
    }
  }
  return utf8;
}

// Cut to `cut` characters, then padded with blanks to `width` characters.
std::string Column(std::string_view text, std::size_t cut, std::size_t width) {
  std::string column(FirstCharacters(text, cut));
  for (std::size_t n = CharacterCount(column); n < width; ++n) column += ' ';
  return column;
}

// Every field, the last included, ends with LF.
std::string Lines(const ProjectRecord& record, std::initializer_list<std::string_view> fields) {
  std::string text;
  for (std::string_view field : fields) text += FieldText(record, field) + "\n";
  return text;
}

}  // namespace

// Fixed notation never uses an exponent: 1e-7 gives "0.0000001", and 1e20 gives twenty-one digits.
std::string ShortestDecimal(double value) {
  char text[400];  // the fixed form of any double fits
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::string FieldText(const ProjectRecord& record, std::string_view field) {
  const std::size_t index = tables::ProjectFieldIndex(field);
  // An unknown field name gives an empty text.
  if (index >= tables::kProjectFieldCount) return {};
  const auto& descriptor = tables::ProjectFields()[index];
  const tables::ProjectValue& value = record.values[index];
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return ShortestDecimal(*d);
  if (const auto* s = std::get_if<std::string>(&value)) {
    // Dates are stored as ISO text and written in German form; a date that cannot be read gives an
    // empty text.
    if (descriptor.type == tables::ProjectFieldType::kDate) {
      const auto date = tables::DateFromIso(*s);
      return date ? tables::GermanDate(*date) : std::string();
    }
    return *s;
  }
  return {};
}

std::string AuftragText(const ProjectRecord& record) {
  return Lines(record, {"Projektnummer", "Projektbezeichnung", "Gemarkung", "Katasteramt",
                        "Vermessungsstelle", "BearbeiterAD", "BearbeiterID", "Beginn", "Ende",
                        "Y-Gebiet", "H-Gebiet", "Zeilen/Seite", "Rand", "MaxRI", "MaxQA", "MaxST",
                        "MaxDH", "LST"});
}

std::string ViruruvText(const ProjectRecord& record) {
  return Lines(record, {"Zeilen/Seite", "Rand", "R1", "R2", "R3", "R4", "Querabw", "S1", "S2", "S3",
                        "S4"});
}

// AUFTRAG.DAT is written before VIRURUV.PAR and the first failure stops the loop, so a failure on
// the second file leaves the first one already written.
bool WriteProjectFiles(const fs::path& dir, const ProjectRecord& record, std::string& error) {
  for (const auto& [name, text] : {std::pair{"AUFTRAG.DAT", AuftragText(record)},
                                   std::pair{"VIRURUV.PAR", ViruruvText(record)}}) {
    const fs::path path = dir / name;
    if (!WriteTextFileAtomically(path, text)) {
      error = "Datei " + path.string() + " kann nicht erstellt werden";
      return false;
    }
  }
  return true;
}

// Trailing blanks are removed before the Windows check, and trailing slashes after it, keeping a
// lone "/". So "/data/p1/ " gives "/data/p1", while "C:\\x" or any backslash is refused.
std::optional<fs::path> ProjectDirectoryFromField(std::string_view text,
                                                  const chainrun::GuardedDirectories& guarded,
                                                  std::string& message) {
  std::string dir(text);
  while (!dir.empty() && dir.back() == ' ') dir.pop_back();
  const bool windows_style =
      dir.find('\\') != std::string::npos ||
      (dir.size() >= 2 && dir[1] == ':' &&
       ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z')));
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::optional<std::string> refusal;
  if (windows_style) {
    refusal = "Es ist ein Windows-Pfad; bitte ein Linux-Verzeichnis angeben.";
  } else {
    refusal = chainrun::ProjectDirectoryRefusal(fs::path(dir), guarded);
  }
  if (refusal) {
    message = chainrun::RefusedDirectoryMessage(fs::path(dir)) + "\n" + *refusal;
    return std::nullopt;
  }
  return fs::path(dir);
}

// `created` is true only when this call made the directory; a directory that already exists gives
// true with `created` false.
bool EnsureProjectDirectory(const fs::path& dir, bool& created, std::string& error) {
  std::error_code ec;
  created = false;
  if (fs::is_directory(dir, ec)) return true;
  created = fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    error = "Kann Verzeichnis " + dir.string() + " nicht anlegen: " +
            (ec ? ec.message() : std::string("kein Verzeichnis"));
    created = false;
    return false;
  }
  return true;
}

// A refusal is checked before anything is touched. symlink_status is used so that a symbolic link
// to a directory counts as not found and is not followed.
DirectoryDeletion DeleteProjectDirectory(const fs::path& dir,
                                         const chainrun::GuardedDirectories& guarded) {
  if (chainrun::ProjectDirectoryRefusal(dir, guarded)) return DirectoryDeletion::kRefused;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec)) ) return DirectoryDeletion::kNotFound;
  fs::directory_iterator it(dir, ec);
  if (ec) return DirectoryDeletion::kNotFound;
  // Only regular files and links at the top level are removed, and entries whose status cannot be
  // read are skipped. A subdirectory stays, so the final remove fails and the result is kNotEmpty.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) continue;
    if (fs::is_regular_file(status) || fs::is_symlink(status)) fs::remove(it->path(), ec);
  }
  fs::remove(dir, ec);  // only an empty directory goes
  return ec || fs::exists(fs::symlink_status(dir, ec)) ? DirectoryDeletion::kNotEmpty
                                                       : DirectoryDeletion::kDeleted;
}

// A column out of range, or one whose field has no matching sort, falls back to sorting by project
// number.
tables::ProjectSort SortForColumn(int column) {
  if (column < 0 || column >= static_cast<int>(kListColumns.size())) {
    return tables::ProjectSort::kProjektnummer;
  }
  const std::string_view field = kListColumns[static_cast<std::size_t>(column)].field;
  for (std::size_t i = 0; i < tables::kProjectSortCount; ++i) {
    const auto sort = static_cast<tables::ProjectSort>(i);
    if (tables::ProjectSortField(sort) == field) return sort;
  }
  return tables::ProjectSort::kProjektnummer;
}

// The list has a title line, a blank line, column titles and a rule of 115 "=". Then comes one
// line per row: the number right-aligned in 8 places, the designation cut to 25 characters in 26,
// the start date uncut in 9, and five text fields cut to 15 characters in 16.
std::vector<std::string> PrintedProjectList(const std::vector<ProjectRecord>& rows,
                                            std::string_view date, std::string_view time) {
  std::vector<std::string> lines;
  lines.push_back("Gespeicherte VIRN-Projekte  am " + std::string(date) + " - " +
                  std::string(time) + " Uhr");
  lines.emplace_back();
  lines.push_back(
      "Projekt  Bezeichnung               Beginn   Bearbeiter ID   Bearbeiter AD"
      "   Katasteramt     Gemarkung       Stelle ");
  lines.push_back(std::string(72, '=') + std::string(43, '='));
  for (const ProjectRecord& row : rows) {
    char number[32];
    std::snprintf(number, sizeof number, "%8d ", row.Number());
    std::string line = number;
    line += Column(row.Text("Projektbezeichnung"), 25, 26);
    line += Column(FieldText(row, "Beginn"), std::string::npos, 9);
    for (std::string_view field :
         {"BearbeiterID", "BearbeiterAD", "Katasteramt", "Gemarkung", "Vermessungsstelle"}) {
      line += Column(row.Text(field), 15, 16);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace lota::shell
