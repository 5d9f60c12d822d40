// The record format of the control file and of the point and observation files it includes.
//
// A record is one line starting with a three-character key, "$" and two capital letters, followed
// by fields separated by blanks. A line whose first three characters are not a known key
// continues the previous record kind. The reader here is character based for the keys and line
// based for the fields: a handler reads the fields of its own line only, and the next key is read
// from the next line.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_file.h"

namespace lota {

// Record kinds: the internal numbers of the 54 keys (0 for an unknown key).
enum RecordCode : int {
  kRecUnknown = 0,
  kRecEnd = 1,       // "$$$"
  kRecComment = 2,   // "$CC"
  kRecMS = 3, kRecMR = 4, kRecMH = 5, kRecMA = 6, kRecMN = 7, kRecMV = 8,
  kRecR0 = 9, kRecS0 = 10, kRecV0 = 11, kRecH0 = 12, kRecP0 = 13, kRecG0 = 14,
  kRecXO = 15, kRecYO = 16, kRecRD = 17,
  kRecRS = 18, kRecRZ = 19, kRecST = 20, kRecSR = 21, kRecDH = 22, kRecZD = 23,
  kRecSH = 24, kRecSV = 25, kRecSK = 26, kRecSQ = 27, kRecSG = 28,
  kRecEL = 29, kRecQG = 30, kRecAU = 31, kRecGW = 32,
  kRecFP = 33, kRecNP = 34, kRecFL = 35, kRecFH = 36,
  kRecNT = 37, kRecAZ = 38, kRecPD = 39, kRecPF = 40, kRecLS = 41,
  kRecSF = 42, kRecRF = 43, kRecHF = 44, kRecGF = 45, kRecKF = 46, kRecWF = 47,
  kRecRT = 48, kRecNI = 49, kRecKS = 50, kRecLA = 51, kRecKV = 52, kRecGV = 53, kRecWG = 54,
};

// The record code of a three-character key, 0 when unknown. Keys are case-sensitive.
int KeyCode(std::string_view key);
// The key text of a record code ("$ST"), empty for 0 or an unknown code.
std::string_view KeyText(int code);

// True for the records that name an include file ("$KF", "$SF", "$RF", "$HF", "$GF", "$WF"): the
// rest of the line after the key and one blank is the file name.
bool IsIncludeRecord(int code);

// Reads the fields of one record line. Numeric fields are blank-separated tokens; a token that is
// not a number is consumed, the field keeps its previous value, and the following fields are
// still read. Fixed-width text fields are addressed by the column of the line (1-based,
// counting characters).
class FieldReader {
 public:
  enum class Result { kOk, kMissing, kBad };

  FieldReader(std::string_view line, std::size_t pos) : line_(line), pos_(pos) {}

  Result Int(int& value);
  Result Int(long long& value);
  Result Real(double& value);
  // The next blank-separated token, empty at the end of the line.
  std::string_view Token();
  // `width` characters from the 1-based character column; shorter when the line ends. Reading
  // continues after them.
  std::string Columns(int column, int width);
  // The rest of the line from the current position; reading is then at the end.
  std::string_view Rest();
  bool AtEnd();
  // True when the line ends here or a blank follows: no token continues at this position.
  bool AtEndOfToken() const { return pos_ >= line_.size() || line_[pos_] == ' ' || line_[pos_] == '\t'; }
  std::string_view Line() const { return line_; }
  std::size_t Position() const { return pos_; }

 private:
  void SkipBlanks();
  std::string_view line_;
  std::size_t pos_;
};

// Parses a whole token as a number in the control file's syntax (optional sign, digits, decimal
// point, optional exponent; no thousands separators, no comma). False when it is not one.
bool ParseReal(std::string_view token, double& value);
bool ParseInt(std::string_view token, long long& value);

// The control file and its include files as one stream of keys.
class ControlStream {
 public:
  enum class IncludeResult { kOk, kCannotOpen, kAlreadyOpen, kTooDeep };

  // Opens the control file; false (errno set) when it cannot be read.
  bool OpenMain(const std::filesystem::path& path);
  // Opens an include file; records are read from it until its end, then reading returns to the
  // file that named it. A file that is already being read is refused.
  IncludeResult OpenInclude(const std::filesystem::path& path);
  bool InInclude() const { return sources_.size() > 1; }
  void CloseIncludes();
  void Close();

  // Reads the next key: normally from the start of the next line that is not blank; after
  // KeyFollowsOnSameLine() from the rest of the current line. A line that ends inside the key
  // gives an unknown key. Returns false at the end of the control file (an open include file does
  // not keep it going).
  bool NextKey();
  // The next key is to be taken from the rest of the current line (after blanks).
  void KeyFollowsOnSameLine() { same_line_ = true; }

  int Code() const { return code_; }
  std::string_view Key() const { return key_; }
  // The current line and the position after the key.
  const std::string& CurrentLine() const { return line_; }
  std::size_t FieldsStart() const { return pos_; }
  FieldReader Fields() const { return FieldReader(line_, pos_); }
  // Reads a further whole line from the current source (for readers of multi-line blocks);
  // false at its end.
  bool NextLine();

  // The listing line for such a line.
  static std::string LineTooLongText(const std::filesystem::path& file, long line);
  // Called for every line longer than kMaxLineBytes (with its file and line number); the line
  // itself is passed over as a blank one.
  void OnLineTooLong(std::function<void(const std::filesystem::path&, long)> report) {
    line_too_long_ = std::move(report);
  }

  // The file the current line came from and its line number, for messages.
  std::filesystem::path CurrentFile() const;
  long CurrentLineNumber() const;

 private:
  struct Source {
    TextReader reader;
    std::filesystem::path path;
  };
  bool ReadLineFromSources();
  void ReportLineTooLong() const;

  std::vector<Source> sources_;
  std::string line_;
  std::string key_;
  std::size_t pos_ = 0;
  int code_ = 0;
  bool have_line_ = false;
  bool same_line_ = false;
  bool main_ended_ = false;
  std::function<void(const std::filesystem::path&, long)> line_too_long_;
};

}  // namespace lota
