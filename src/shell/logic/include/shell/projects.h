// The shell's project handling without widgets: the text files a confirmed project writes, the
// project directory taken from a record (and refused where it must be), the deletion of a
// project's files, and the printed project list.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chainrun/directory_guard.h"
#include "tables/project_tables.h"

namespace lota::shell {

namespace fs = std::filesystem;

// The text form of a value as the shell writes it: integers in decimal, floats in the shortest
// decimal form with "." ("0.003", "500000"), dates "dd.mm.yyyy", no value as "".
std::string ShortestDecimal(double value);
std::string FieldText(const tables::ProjectRecord& record, std::string_view field);

// The lines of AUFTRAG.DAT (18) and VIRURUV.PAR (11), each ended by '\n'.
std::string AuftragText(const tables::ProjectRecord& record);
std::string ViruruvText(const tables::ProjectRecord& record);
// Writes both files into `dir` (Windows-1252, CR LF), each through a temporary name.
bool WriteProjectFiles(const fs::path& dir, const tables::ProjectRecord& record,
                       std::string& error);

// The project directory a Projektverzeichnis names, trailing '/' removed; nothing, with the
// two-line message "Projektverzeichnis <dir> ist nicht zulässig.\n<why>", when it is empty,
// relative, Windows-style ("C:\VIRN\P1\"), the root, a guarded directory or above one.
std::optional<fs::path> ProjectDirectoryFromField(std::string_view text,
                                                  const chainrun::GuardedDirectories& guarded,
                                                  std::string& message);

// Creates a missing project directory with its parents; `created` tells whether it was missing.
bool EnsureProjectDirectory(const fs::path& dir, bool& created, std::string& error);

enum class DirectoryDeletion {
  kDeleted,   // files and directory gone
  kNotFound,  // "Projektverzeichnis nicht gefunden!"
  kNotEmpty,  // files gone, subdirectories kept: "Kann Projektverzeichnis nicht löschen, es enthält Daten!"
  kRefused,   // a guarded directory: nothing touched
};
// Deletes every regular file and symbolic link in `dir` (a link itself, never its target; not
// recursively), then the directory. The guarded directories (and their ancestors) are refused.
DirectoryDeletion DeleteProjectDirectory(const fs::path& dir,
                                         const chainrun::GuardedDirectories& guarded);

// The project list: grid columns (field, title) in their order, and the sort item of a column.
struct ListColumn {
  std::string_view field;
  std::string_view title;
};
inline constexpr std::array<ListColumn, 8> kListColumns = {{
    {"Projektnummer", "Projekt"},
    {"Projektbezeichnung", "Bezeichnung"},
    {"Beginn", "Beginn"},
    {"BearbeiterID", "Bearbeiter ID"},
    {"BearbeiterAD", "Bearbeiter AD"},
    {"Katasteramt", "Katasteramt"},
    {"Gemarkung", "Gemarkung"},
    {"Vermessungsstelle", "Vermessungsstelle"},
}};
// The items of "Sortierung" in their order.
inline constexpr std::array<std::string_view, 8> kSortItems = {
    "Projektnummer", "Bezeichnung", "Beginn",     "Bearbeiter ID",
    "Bearbeiter AD", "Gemarkung",   "Katasteramt", "Verm.Stelle"};
// The sort item whose field is the field of grid column `column`.
tables::ProjectSort SortForColumn(int column);

// The printed project list: title line with `date` ("dd.mm.yyyy") and `time` ("hh:mm:ss"), an
// empty line, the header, the rule, one line per project.
std::vector<std::string> PrintedProjectList(const std::vector<tables::ProjectRecord>& rows,
                                            std::string_view date, std::string_view time);

}  // namespace lota::shell
