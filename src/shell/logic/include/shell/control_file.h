// The control file LOTA.EIN written from a project's parameter record ("&RECHNEN" of the
// parameter dialog). Each record of the file takes its values from the fields the parameter field
// table assigns to it, in their positions, joined by single blanks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/parameters.h"

namespace lota::shell {

namespace fs = std::filesystem;

struct ControlFileText {
  std::string text;                    // the lines, each ended by '\n' (written with CR LF)
  std::optional<std::string> refusal;  // why the file must not be written (text is then empty)
};

// The control file of `record`. Refused, with a German message naming the field, when no
// network type is chosen; when an empty value is followed by further values of its record (the
// reader would take every later value one place early; an empty value may only come last, where
// the reader keeps its preset); when a path that is written cannot be read back as the same file
// (see PathProblem). Text values have their control characters made blanks; an empty boolean is
// written 0.
ControlFileText ComposeControlFile(const ParameterRecord& record);

// The geoid data file lotaein opens for model 11 or 12: for model 11 a bare name in the program
// directory, any other name relative to the project directory; for model 12 the name relative to
// the project directory (absolute names as they are; names found without regard to case).
fs::path GeoidFileAsOpened(int model, std::string_view name, const fs::path& program_dir,
                           const fs::path& project_dir);
// "Keine Geoid Stützpunktdatei angegeben." when the model is 11 or 12 and that file is missing.
std::optional<std::string> MissingGeoidFile(const ParameterRecord& record,
                                            const fs::path& program_dir,
                                            const fs::path& project_dir);

// An empty Y-Offset or X-Offset becomes 0.
void FillEmptyOffsets(ParameterRecord& record);

// Writes LOTA.EIN into the project directory (the existing file's spelling when one exists)
// through a temporary file and a rename: a failed write leaves the old file as it was. False with
// a German message on failure.
bool WriteControlFile(const fs::path& project_dir, const std::string& text, std::string& error);

}  // namespace lota::shell
