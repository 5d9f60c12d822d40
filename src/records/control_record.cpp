/*
 * Maps the three-character record keys to record codes and back, parses numeric tokens and splits
 * record lines into fields. ControlStream keeps a stack of open sources, the control file at the
 * bottom and include files above it, and always reads from the top one. NextKey takes the next
 * non-blank line, dropping include files that have ended, and cuts the key from its first three
 * characters; handlers then read their fields through Fields(), which starts just after the key.
 * NextLine serves multi-line blocks from the current source only, and OpenMain must come before
 * anything else is read.
 */
#include "records/control_record.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "text/encoding.h"

namespace lota {
namespace {

// The index of each entry is its record code. Entry 0 is an empty placeholder for kRecUnknown, so
// 54 real keys give 55 entries.
constexpr std::array<std::string_view, 55> kKeys = {
    "",    "$$$", "$CC", "$MS", "$MR", "$MH", "$MA", "$MN", "$MV", "$R0", "$S0",
    "$V0", "$H0", "$P0", "$G0", "$XO", "$YO", "$RD", "$RS", "$RZ", "$ST", "$SR",
    "$DH", "$ZD", "$SH", "$SV", "$SK", "$SQ", "$SG", "$EL", "$QG", "$AU", "$GW",
    "$FP", "$NP", "$FL", "$FH", "$NT", "$AZ", "$PD", "$PF", "$LS", "$SF", "$RF",
    "$HF", "$GF", "$KF", "$WF", "$RT", "$NI", "$KS", "$LA", "$KV", "$GV", "$WG",
};

// The limit on open sources checked in OpenInclude, with the control file counted among them.
constexpr std::size_t kMaxIncludeDepth = 16;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int KeyCode(std::string_view key) {
  // Length and the leading '$' are checked first, so the linear search runs only on plausible
  // keys. The search starts at 1, so the empty placeholder can never match.
  if (key.size() != 3 || key[0] != '$') return kRecUnknown;
  for (std::size_t i = 1; i < kKeys.size(); ++i) {
    if (kKeys[i] == key) return static_cast<int>(i);
  }
  return kRecUnknown;
}

std::string_view KeyText(int code) {
  // Code 0, negative codes and codes past the table all give an empty view.
  if (code <= 0 || code >= static_cast<int>(kKeys.size())) return {};
  return kKeys[static_cast<std::size_t>(code)];
}

bool IsIncludeRecord(int code) {
  return code == kRecKF || code == kRecSF || code == kRecRF || code == kRecHF || code == kRecGF ||
         code == kRecWF;
}

bool ParseReal(std::string_view t, double& value) {
  if (t.empty()) return false;
  std::string_view body = t;
  if (body[0] == '+') {
    body.remove_prefix(1);
    // After the hand-stripped '+', a second sign is refused, so "+-2" and "++2" fail while "-2"
    // goes on to from_chars.
    if (body.empty() || body[0] == '+' || body[0] == '-') return false;
  }
  // from_chars takes no leading '+', and accepts "inf"/"nan", which are not numbers here.
  for (char c : body) {
    // Only digits, the point, signs and exponent letters pass here; where a sign may stand is left
    // to from_chars.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  double v = 0.0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // The whole token must be used. "1.5-2" passes the character check, but from_chars stops at the
  // '-', so the end check refuses it. "1e999" gives result_out_of_range. On every failure `value`
  // is left unchanged.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
  value = v;
  return true;
}

bool ParseInt(std::string_view t, long long& value) {
  if (t.empty()) return false;
  std::string_view body = t;
  // A single leading '+' is dropped by hand, so "+5" gives 5, while "+" alone and "++5" fail. A
  // '-' is left to from_chars.
  if (body[0] == '+') body.remove_prefix(1);
  if (body.empty() || body[0] == '+') return false;
  long long v = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
  value = v;
  return true;
}

void FieldReader::SkipBlanks() {
  while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
}

bool FieldReader::AtEnd() {
  SkipBlanks();
  return pos_ >= line_.size();
}

// Leaves the position just after the token; at the end of the line it gives an empty view.
std::string_view FieldReader::Token() {
  SkipBlanks();
  const std::size_t b = pos_;
  while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
  return line_.substr(b, pos_ - b);
}

FieldReader::Result FieldReader::Int(long long& value) {
  const std::string_view t = Token();
  if (t.empty()) return Result::kMissing;
  return ParseInt(t, value) ? Result::kOk : Result::kBad;
}

FieldReader::Result FieldReader::Int(int& value) {
  // Reads through a long long that starts from the current value, so the field keeps that value on
  // kMissing or kBad.
  long long v = value;
  const Result r = Int(v);
  if (r == Result::kOk) {
    // Out-of-range values are refused rather than cut: 3000000000 gives kBad and the field stays
    // as it was.
    if (v < INT32_MIN || v > INT32_MAX) return Result::kBad;
    value = static_cast<int>(v);
  }
  return r;
}

FieldReader::Result FieldReader::Real(double& value) {
  const std::string_view t = Token();
  if (t.empty()) return Result::kMissing;
  return ParseReal(t, value) ? Result::kOk : Result::kBad;
}

// Counts characters in UTF-8 by skipping continuation bytes (10xxxxxx). For "Müller", column 3
// lands on byte 3, because 'ü' takes two bytes, and a width of 2 gives "ll".
std::string FieldReader::Columns(int column, int width) {
  // A column below 1 is treated as column 1.
  if (column < 1) column = 1;
  // Byte offset of the character column.
  std::size_t i = 0;
  int chars = 1;
  while (i < line_.size() && chars < column) {
    ++i;
    while (i < line_.size() && (static_cast<unsigned char>(line_[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  const std::size_t b = i;
  int taken = 0;
  while (i < line_.size() && taken < width) {
    ++i;
    while (i < line_.size() && (static_cast<unsigned char>(line_[i]) & 0xC0) == 0x80) ++i;
    ++taken;
  }
  // The position moves past the columns whatever it was before, so a later Token continues from
  // there.
  pos_ = i;
  return std::string(line_.substr(b, i - b));
}

std::string_view FieldReader::Rest() {
  const std::string_view r = pos_ < line_.size() ? line_.substr(pos_) : std::string_view();
  pos_ = line_.size();
  return r;
}

bool ControlStream::OpenMain(const std::filesystem::path& path) {
  // Closing first drops any earlier sources and resets the flags, so a stream that is opened again
  // starts clean.
  Close();
  Source s;
  if (!s.reader.Open(path)) return false;
  s.path = path;
  sources_.push_back(std::move(s));
  return true;
}

ControlStream::IncludeResult ControlStream::OpenInclude(const std::filesystem::path& path) {
  std::error_code ec;
  // weakly_canonical lets different spellings of one file compare equal. When canonicalisation
  // fails for either path the comparison is skipped, and the file is not refused as already open.
  const auto canon = std::filesystem::weakly_canonical(path, ec);
  for (const auto& s : sources_) {
    std::error_code ec2;
    if (std::filesystem::weakly_canonical(s.path, ec2) == canon && !ec && !ec2) {
      return IncludeResult::kAlreadyOpen;
    }
  }
  // The duplicate test comes first, so a file that includes itself reports kAlreadyOpen rather
  // than kTooDeep. The depth is refused only when more than kMaxIncludeDepth sources are already
  // open.
  if (sources_.size() > kMaxIncludeDepth) return IncludeResult::kTooDeep;
  Source s;
  if (!s.reader.Open(path)) return IncludeResult::kCannotOpen;
  // The path is stored as given, not in canonical form; CurrentFile returns it for messages.
  s.path = path;
  sources_.push_back(std::move(s));
  return IncludeResult::kOk;
}

void ControlStream::CloseIncludes() {
  while (sources_.size() > 1) sources_.pop_back();
}

void ControlStream::Close() {
  sources_.clear();
  have_line_ = false;
  same_line_ = false;
  main_ended_ = false;
}

std::string ControlStream::LineTooLongText(const std::filesystem::path& file, long line) {
  return "FEHLER: Zeile " + std::to_string(line) + " in " + file.filename().string() + " ist länger als " +
         std::to_string(kMaxLineBytes) + " Zeichen, Satz übergangen.";
}

void ControlStream::ReportLineTooLong() const {
  const Source& s = sources_.back();
  // Reports only when a callback has been set and the line just read exceeded the limit.
  if (s.reader.LineTooLong() && line_too_long_) line_too_long_(s.path, s.reader.LineNumber());
}

bool ControlStream::ReadLineFromSources() {
  while (!sources_.empty()) {
    if (sources_.back().reader.ReadLine(line_)) {
      ReportLineTooLong();
      return true;
    }
    // The end of the control file sets main_ended_, so later calls to NextKey stop without reading
    // again.
    if (sources_.size() == 1) {
      main_ended_ = true;
      return false;
    }
    sources_.pop_back();  // the include file has ended: back to the file that named it
  }
  return false;
}

bool ControlStream::NextLine() {
  same_line_ = false;
  if (main_ended_ || sources_.empty()) return false;
  // Only from the current source: a block never runs on into the file that named it.
  if (!sources_.back().reader.ReadLine(line_)) return false;
  ReportLineTooLong();
  // Resetting pos_ to 0 makes Fields() cover the whole block line, since no key was cut from it.
  have_line_ = true;
  pos_ = 0;
  return true;
}

bool ControlStream::NextKey() {
  for (;;) {
    // Same-line path: blanks are skipped from just after the previous key. If nothing remains, the
    // line is dropped and the loop reads a fresh one. For "$$$   $ST 5", the next key is "$ST".
    if (have_line_ && same_line_) {
      same_line_ = false;
      while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
      if (pos_ >= line_.size()) {
        have_line_ = false;
        continue;
      }
    } else {
      same_line_ = false;
      if (main_ended_ || !ReadLineFromSources()) {
        have_line_ = false;
        return false;
      }
      have_line_ = true;
      pos_ = 0;
      if (Trim(line_).empty()) continue;  // blank lines carry nothing
    }
    // When fewer than three characters remain, the key is shorter and its code is unknown: a line
    // "$S" gives key "$S" and code 0.
    const std::size_t n = std::min<std::size_t>(3, line_.size() - pos_);
    key_ = line_.substr(pos_, n);
    pos_ += n;
    code_ = n == 3 ? KeyCode(key_) : kRecUnknown;
    return true;
  }
}

std::filesystem::path ControlStream::CurrentFile() const {
  return sources_.empty() ? std::filesystem::path() : sources_.back().path;
}

long ControlStream::CurrentLineNumber() const {
  return sources_.empty() ? 0 : sources_.back().reader.LineNumber();
}

}  // namespace lota
