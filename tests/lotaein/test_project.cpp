/*
 * Scratch project directories and helpers for the reader tests. Each TestProject owns a temporary
 * directory whose name is made unique from the process id and a shared counter, and removes it on
 * destruction. Files are written and read as CP1252 with CRLF line ends, while callers work in
 * UTF-8. RunLotaein runs the built program through the shell. ReadControl writes the control lines
 * to LOTA.srt, sets up a RunContext with a fixed version, clock and listing header, runs
 * ReadControlFile, and returns the listing lines from LOTA.VDA.
 */
#include "test_project.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <sys/wait.h>

#include "text/encoding.h"
#include "text/version.h"
#include "lotaein/control_reader.h"

namespace lota::ein::testing {

namespace {
std::atomic<int> counter{0};

// Wraps the text in single quotes for the shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen); for example, a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}
}  // namespace

TestProject::TestProject() {
  dir_ = fs::temp_directory_path() /
         ("lotaein_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Clears anything left under the same name, since a later process can reuse the process id.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

TestProject::~TestProject() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

void TestProject::WriteLines(const std::string& name, const std::vector<std::string>& lines) const {
  std::string bytes;
  for (const auto& l : lines) bytes += Utf8ToCp1252(l) + "\r\n";
  WriteBytes(name, bytes);
}

void TestProject::WriteBytes(const std::string& name, const std::string& bytes) const {
  std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

std::string TestProject::ReadBytes(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> TestProject::ReadLines(const std::string& name) const {
  const std::string bytes = ReadBytes(name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on CRLF only, so a lone LF stays inside a line. A final line without CRLF is still
  // taken, and a trailing CRLF adds no empty line: "a\r\nb\r\n" gives {"a", "b"}.
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(Cp1252ToUtf8(bytes.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

TestProject::RunResult TestProject::RunLotaein(const std::vector<std::string>& args) const {
  std::string cmd = Quote(LOTAEIN_EXE);
  for (const auto& a : args) cmd.append(" ").append(Quote(a));
  const fs::path err = dir_ / ".stderr";
  // Standard input comes from /dev/null so the program cannot wait on the terminal; its stderr
  // goes to a file in the project and is read back below.
  cmd.append(" </dev/null 2>").append(Quote(err.string()));
  const int status = std::system(cmd.c_str());
  RunResult r;
  // A run ended by a signal rather than a normal exit is reported as -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  fs::remove(err);
  return r;
}

ReadResult ReadControl(const TestProject& project, const std::vector<std::string>& control_lines) {
  project.WriteLines("LOTA.srt", control_lines);
  ReadResult r;
  r.ctx = std::make_unique<RunContext>();
  RunContext& ctx = *r.ctx;
  ctx.version = kVersionText;
  ctx.clock.date = "12.12.2026";
  ctx.clock.time = 21.58;
  ctx.work_dir = project.dir();
  ctx.listing.SetHeader({"LOTAWIN Ver. " + ctx.version, "", ctx.clock.date, ctx.clock.time,
                         "Abriss vor der Ausgleichung"});
  // If either file cannot be opened, the result comes back with its context but an empty listing.
  if (!ctx.stream.OpenMain(project.Path("LOTA.srt")) || !ctx.listing.Create(project.Path("LOTA.VDA"))) {
    return r;
  }
  ReadControlFile(ctx);
  ctx.stream.Close();
  ctx.listing.Close();
  // The solver weight files are closed along with the stream and listing, so each file the reader
  // opened is finished before the test inspects the project.
  ctx.files.pmat0.Close();
  ctx.files.pfakt.Close();
  r.listing = project.ReadLines("LOTA.VDA");
  return r;
}

}  // namespace lota::ein::testing
