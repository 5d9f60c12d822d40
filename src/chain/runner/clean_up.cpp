/*
 * Deletes from a project directory the intermediate files the chain programs write, and the
 * temporary files of a cut-off run, but never a file whose name appears in the control files.
 * NamesInControlFiles reads LOTA.EIN and every include file it reaches, collecting each word
 * upper-cased. DeleteUnnamed and DeleteLeftoverTemporaries compare upper-cased candidates against
 * that set before calling Unlink. Unlink removes only regular files and links. CleanUpBeforeChain
 * runs both deleters, and CleanUpAfterChain runs the first with two more names.
 */
#include "chainrun/clean_up.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <system_error>

#include "records/control_record.h"
#include "text/encoding.h"
#include "text/file_commit.h"
#include "text/file_names.h"
#include "text/text_file.h"

namespace lota::chainrun {

namespace {

// Include files are followed at most this deep; deeper ones are refused by the readers as well.
constexpr std::size_t kMaxControlFiles = 256;

// Regular files and symbolic links (the link itself) may go; directories, fifos, sockets and
// devices never do.
bool Deletable(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a directory counts as a link and only the
  // link is removed; a path that cannot be inspected is kept.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec) return false;
  return fs::is_regular_file(st) || fs::is_symlink(st);
}

bool Unlink(const fs::path& path) { return Deletable(path) && ::unlink(path.c_str()) == 0; }

// Adds every blank-separated word of `line` to `names`; returns the include file the line names,
// if it is an include record.
std::string ScanLine(std::string_view line, std::set<std::string>& names) {
  // Each pass skips blanks, tabs and CRs, then takes the run up to the next one; e.g. "  $X  a.b"
  // yields "$X" and "A.B".
  std::size_t pos = 0;
  std::string_view first_word;
  while (pos < line.size()) {
    const auto start = line.find_first_not_of(" \t\r", pos);
    if (start == std::string_view::npos) break;
    const auto end = std::min(line.find_first_of(" \t\r", start), line.size());
    const std::string_view word = line.substr(start, end - start);
    if (first_word.empty()) first_word = word;
    names.insert(AsciiUpper(word));
    pos = end;
  }
  // Only a first word of at least two characters beginning with '$', whose KeyCode IsIncludeRecord
  // accepts, makes the rest of the line an include name.
  if (first_word.size() < 2 || first_word[0] != '$' || !IsIncludeRecord(KeyCode(first_word))) return {};
  // The first occurrence of first_word is the first word itself, since a word holds no blanks and
  // everything before it is blank.
  const std::string_view rest = line.substr(line.find(first_word) + first_word.size());
  const std::string name = NormaliseStoredPath(Trim(rest));
  if (name.empty()) return {};
  // Both the stored path and its bare file name are kept, so "sub/a.ein" protects "SUB/A.EIN" and
  // "A.EIN".
  names.insert(AsciiUpper(name));
  names.insert(AsciiUpper(fs::path(name).filename().string()));
  return name;
}

}  // namespace

const std::vector<std::string_view>& IntermediateFiles() {
  static const std::vector<std::string_view> names = {
      // preprocessor: solver input, point exchange files, pass state
      "KENNDAT", "XMATDAT", "XMATBIN", "YMATDAT", "PMATDAT", "PMATBIN", "ABHGNUM", "NULRAUM",
      "BMATDAT", "NFREI.A", "FINGDH", "NPUNKTE.A", "FPUNKTE.A", "INPKTE.A", "IFPKTE.A", "ITERCNT",
      "PFAKT",
      // solver and free-network datum: results
      "OMEGA", "QOMEGA", "QRESI.A", "QRESIT.A", "QAUSGABE.A", "QAUSGABD.A", "RED", "QLL", "QDATUM",
  };
  return names;
}

std::set<std::string> NamesInControlFiles(const fs::path& dir) {
  std::set<std::string> names;
  std::set<fs::path> seen;
  std::deque<fs::path> files{ResolveName(dir, "LOTA.EIN")};
  // The queue is worked breadth-first; at most kMaxControlFiles distinct files are read, however
  // the includes nest.
  while (!files.empty() && seen.size() < kMaxControlFiles) {
    const fs::path file = files.front();
    files.pop_front();
    std::error_code ec;
    const fs::path key = fs::weakly_canonical(file, ec);
    // Files already read are skipped by their resolved path (or the plain path when resolving
    // fails), so an include cycle ends.
    if (!seen.insert(ec ? file : key).second) continue;
    TextReader reader;
    // A missing or unreadable file adds nothing, so a directory without LOTA.EIN gives an empty
    // set.
    if (!reader.Open(file)) continue;
    std::string line;
    while (reader.ReadLine(line)) {
      const std::string include = ScanLine(line, names);
      if (!include.empty()) files.push_back(ResolveName(dir, include));
    }
  }
  return names;
}

bool DeleteNamedFile(const fs::path& dir, std::string_view name) {
  return Unlink(ResolveName(dir, fs::path(std::string(name))));
}

namespace {

std::vector<std::string> DeleteUnnamed(const fs::path& dir, const std::vector<std::string_view>& candidates) {
  const std::set<std::string> named = NamesInControlFiles(dir);
  std::vector<std::string> deleted;
  for (const std::string_view name : candidates) {
    // Candidates are upper-cased to match the set, so a control-file word "xmatdat" protects
    // XMATDAT.
    if (named.count(AsciiUpper(name)) != 0) continue;
    if (DeleteNamedFile(dir, name)) deleted.emplace_back(name);
  }
  return deleted;
}

}  // namespace

std::vector<std::string> DeleteLeftoverTemporaries(const fs::path& dir) {
  std::vector<std::string> deleted;
  std::error_code ec;
  // With a record the temporary files are a commit's results still to be put in place.
  if (fs::symlink_status(dir / kCommitRecordName, ec).type() != fs::file_type::not_found) return deleted;
  std::set<std::string> named;
  bool named_read = false;
  // Iteration stops at the first error; what was deleted by then is still returned.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsTemporaryName(name)) continue;
    // The control files are read only once a temporary name is found, and at most once.
    if (!named_read) {
      named = NamesInControlFiles(dir);
      named_read = true;
    }
    if (named.count(AsciiUpper(name)) != 0) continue;
    if (Unlink(it->path())) deleted.push_back(name);
  }
  return deleted;
}

std::vector<std::string> CleanUpBeforeChain(const fs::path& dir) {
  std::vector<std::string> deleted = DeleteUnnamed(dir, IntermediateFiles());
  for (std::string& name : DeleteLeftoverTemporaries(dir)) deleted.push_back(std::move(name));
  return deleted;
}

std::vector<std::string> CleanUpAfterChain(const fs::path& dir) {
  std::vector<std::string_view> candidates = IntermediateFiles();
  // The static list is copied before the two names are added, so CleanUpBeforeChain never deletes
  // PKTNIV.DAT or PMAT0.$.
  candidates.insert(candidates.end(), {"PKTNIV.DAT", "PMAT0.$"});
  return DeleteUnnamed(dir, candidates);
}

}  // namespace lota::chainrun
