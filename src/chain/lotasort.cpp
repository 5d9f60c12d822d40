#include "chain/lotasort.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "records/control_record.h"
#include "text/file_names.h"
#include "records/solver_files.h"
#include "text/text_file.h"

namespace lota::chain {

namespace fs = std::filesystem;

namespace {

enum class Kind { kContinuation, kPoint, kObservation, kEnd, kOther };

Kind KindOf(const std::string& line) {
  if (line.size() < 3) return Kind::kContinuation;
  switch (KeyCode(std::string_view(line).substr(0, 3))) {
    case kRecUnknown: return Kind::kContinuation;
    case kRecEnd: return Kind::kEnd;
    case kRecFP: case kRecNP: case kRecFL: case kRecFH: case kRecNI: case kRecKF:
      return Kind::kPoint;
    case kRecRS: case kRecRZ: case kRecAZ: case kRecST: case kRecSR: case kRecDH: case kRecZD:
    case kRecSH: case kRecSV: case kRecSK: case kRecSQ: case kRecKV: case kRecGV:
    case kRecSF: case kRecRF: case kRecHF: case kRecGF: case kRecWF:
      return Kind::kObservation;
    default: return Kind::kOther;
  }
}

}  // namespace

std::vector<std::string> SortControlLines(const std::vector<std::string>& lines) {
  // Records: a keyed line with the continuation lines after it. Lines before the first key form
  // a record of their own that stays in front.
  struct Record {
    std::size_t first, last;  // [first, last)
    Kind kind;
  };
  std::vector<Record> records;
  std::size_t i = 0;
  const std::size_t n = lines.size();
  while (i < n) {
    Kind k = KindOf(lines[i]);
    std::size_t j = i + 1;
    if (k == Kind::kEnd) {
      j = n;  // "$$$" and everything after it stay together at the end
    } else {
      while (j < n && KindOf(lines[j]) == Kind::kContinuation) ++j;
    }
    if (k == Kind::kContinuation) k = Kind::kOther;
    records.push_back({i, j, k});
    i = j;
  }
  std::size_t first_obs = records.size();
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (records[r].kind == Kind::kObservation) {
      first_obs = r;
      break;
    }
    if (records[r].kind == Kind::kEnd) break;
  }
  std::vector<std::string> out;
  out.reserve(n);
  auto emit = [&](const Record& r) {
    for (std::size_t l = r.first; l < r.last; ++l) out.push_back(lines[l]);
  };
  for (std::size_t r = 0; r < first_obs; ++r) emit(records[r]);
  for (std::size_t r = first_obs; r < records.size(); ++r) {
    if (records[r].kind == Kind::kPoint) emit(records[r]);
  }
  for (std::size_t r = first_obs; r < records.size(); ++r) {
    if (records[r].kind != Kind::kPoint) emit(records[r]);
  }
  return out;
}

int RunLotasort(const std::vector<std::string>& args) {
  fs::path dir = ".";
  std::string hint;
  if (args.empty() || args[0].empty()) {
    hint = "Aufruf: lotasort <Projektverzeichnis>/LOTA.ein";
  } else {
    const fs::path given(NormaliseStoredPath(args[0]));
    dir = given.has_parent_path() ? given.parent_path() : fs::path(".");
    const fs::path control = ResolveName(dir, given.filename());
    TextReader in;
    if (!in.Open(control)) {
      hint = "Kann " + given.string() + " nicht öffnen! (" + std::strerror(errno) + ")";
    } else {
      // Lines are read one by one with their length bounded: a file without line ends (or a
      // device) cannot take the memory.
      std::vector<std::string> lines;
      std::string line;
      while (hint.empty() && in.ReadRawLine(line)) {
        if (in.LineTooLong()) {
          hint = "Zeile " + std::to_string(in.LineNumber()) + " in " + given.string() + " ist länger als " +
                 std::to_string(kMaxLineBytes) + " Zeichen";
        } else {
          lines.push_back(line);
        }
      }
      if (hint.empty()) {
        std::string bytes;
        for (const auto& l : SortControlLines(lines)) bytes += l + "\r\n";
        const fs::path out = dir / "LOTA.srt";
        if (WriteBinaryAtomically(out, bytes.data(), bytes.size())) {
          // Hints of an earlier failure must not be taken for the sorted file.
          const fs::path hints = dir / "LOTA.SRT";
          std::error_code ec;
          if (fs::exists(hints, ec) && !fs::equivalent(hints, out, ec)) fs::remove(hints, ec);
          return 0;
        }
        hint = "Kann " + out.string() + " nicht schreiben! (" + std::strerror(errno) + ")";
      }
    }
  }
  // A sorted file of an earlier run must not be read as this run's; one that cannot be removed is
  // named in the hints.
  std::error_code ec;
  const fs::path stale = dir / "LOTA.srt";
  fs::remove(stale, ec);
  std::string text = "lotasort: " + hint;
  if (ec || fs::exists(fs::symlink_status(stale, ec))) {
    text += "\nlotasort: Veraltete " + stale.string() + " kann nicht gelöscht werden!";
  }
  if (!WriteTextFileAtomically(dir / "LOTA.SRT", text + "\n")) {
    text += "\nlotasort: Kann " + (dir / "LOTA.SRT").string() + " nicht schreiben! (" + std::strerror(errno) + ")";
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

}  // namespace lota::chain
