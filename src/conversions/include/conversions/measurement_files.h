// Measurement files the shell prepares besides the set means: tape measures converted into
// check-distance records, the BEB control files of the outside approximate-coordinate program,
// and the arguments of the Trimble converter.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lota::conv {

// ---- Replacing a file ----

// Writes `lines` (bytes as they go into the file, each ended by CR LF) under a unique temporary
// name in the file's own directory and renames it over the file, so that the old contents stay
// whole until the new ones are complete. False with a message naming the file on failure; the
// file is then unchanged.
bool ReplaceFileLines(const std::filesystem::path& file, const std::vector<std::string>& lines,
                      std::string& error);

// True when a file name may go into a record line: no CR or LF, which would start a record of
// its own.
bool NameFitsInRecord(std::string_view name);

// ---- Tape measures ----

// The check-distance record of one tape-measure line "number A B millimetres" (exactly four
// numbers separated by blanks); nothing when the line is anything else.
std::optional<std::string> CheckDistanceRecord(std::string_view line);

enum class TapeMeasureResult {
  kConverted,
  kAlreadyConverted,  // the first line is a check-distance record already
  kUnreadable,        // missing or cannot be read
  kBadLine,           // a line that is not four numbers
  kWriteFailed,
};

struct TapeMeasureOutcome {
  TapeMeasureResult result = TapeMeasureResult::kConverted;
  long line = 0;        // the bad line
  std::string message;  // for kBadLine, kUnreadable and kWriteFailed
};

// Converts a tape-measure file in place. Blank lines are passed over. Any result other than
// kConverted leaves the file as it was.
TapeMeasureOutcome ConvertTapeMeasureFile(const std::filesystem::path& file);

// The information shown for a file that was converted before.
std::string AlreadyConvertedText(const std::filesystem::path& file);

// ---- BEB files ----

// The name the BEB file dialog gives a name typed without an extension.
std::filesystem::path WithBebSuffix(const std::filesystem::path& file);

// The lines of a new BEB file (UTF-8; written in Windows-1252).
std::vector<std::string> NewBebLines(const std::filesystem::path& file);

// Creates the BEB file with its header when it does not exist; an existing file is left alone.
// False with a message when it cannot be written or its name does not fit in a record.
bool CreateBebFile(const std::filesystem::path& file, std::string& error);

// The record kinds the shell keeps in a BEB file.
inline constexpr char kGpsVectorRecord[] = "RF";
inline constexpr char kGpsPointRecord[] = "WF";

// The BEB file's lines without those of `record` ("RF" or "WF"), followed by one such line per
// chosen file. The lines are the file's bytes.
std::vector<std::string> WithFileReferences(const std::vector<std::string>& lines,
                                            std::string_view record,
                                            const std::vector<std::filesystem::path>& files);

// Rewrites the BEB file so: every earlier `record` line replaced by one per chosen file. False
// with a message when the file cannot be read or written, or a name holds a line break; the file
// then stays as it was.
bool ReplaceFileReferences(const std::filesystem::path& beb, std::string_view record,
                           const std::vector<std::filesystem::path>& files, std::string& error);

// The information after the references were written.
std::string ReferencesWrittenText(std::string_view record, const std::filesystem::path& beb);

// ---- Trimble converter ----

struct TrimbleOptions {
  std::string path;               // the SSF files' directory
  std::string mask = "*";
  bool all_solutions = false;     // "A"; otherwise the optimal ones, "O"
  std::string vectors = "GPS.DAT";
  std::string coordinates = "GPS.KAR";
  std::string numbers = "GPS.NUM";
};

// A directory path with its trailing "/" (added when missing; an empty path stays empty).
std::string WithTrailingSlash(std::string path);

// The argument vector of the converter (after the program name): path, mask, "O" or "A", the
// vector, coordinate and number files, each one argument. It is started without a shell, in the
// project directory.
std::vector<std::string> TrimbleArguments(const TrimbleOptions& options);

inline constexpr char kTrimbleProgram[] = "TRMLES.exe";

}  // namespace lota::conv
