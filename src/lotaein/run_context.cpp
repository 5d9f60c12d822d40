/*
 * Resolves file names against work_dir after normalising them. Every failure to open or create a
 * file goes through ReportOpenFailure, which lists the error number and marks the run failed.
 * Progress redraws one stderr line in place, and only when enabled.
 */
#include "lotaein/run_context.h"

#include <cerrno>
#include <cstdio>

#include "text/file_names.h"
#include "text/number_format.h"

namespace lota::ein {

void Progress::Status(std::string_view text) {
  text_ = std::string(text);
  Draw();
}

void Progress::Set(int percent) {
  // Clamped to 0..100, so 150 shows as 100.
  percent_ = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  Draw();
}

void Progress::Draw() {
  if (!enabled_) return;
  // The carriage return overwrites the line, and the 40-column padding covers a longer earlier
  // status.
  std::fprintf(stderr, "\r%3d%% %-40s", percent_, text_.c_str());
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!enabled_) return;
  std::fprintf(stderr, "\n");
}

fs::path RunContext::Resolve(std::string_view name) const {
  return ResolveName(work_dir, fs::path(NormaliseStoredPath(name)));
}

void RunContext::ReportOpenFailure(std::string_view name, int errno_value) {
  listing.Line("IO-Fehler " + std::to_string(ReportedErrorNumber(errno_value)) +
               " beim öffnen von " + std::string(name));
  error = true;
}

bool RunContext::CreateText(TextWriter& writer, std::string_view name) {
  if (writer.Create(Resolve(name))) return true;
  ReportOpenFailure(name, errno);
  return false;
}

bool RunContext::OpenTextForReading(TextReader& text, std::string_view name) {
  if (text.Open(Resolve(name))) return true;
  ReportOpenFailure(name, errno);
  return false;
}

bool RunContext::CreateBinary(BinaryFile& file, std::string_view name) {
  if (file.Create(Resolve(name))) return true;
  ReportOpenFailure(name, errno);
  return false;
}

bool RunContext::OpenBinaryForReading(BinaryFile& file, std::string_view name) {
  if (file.OpenRead(Resolve(name))) return true;
  ReportOpenFailure(name, errno);
  return false;
}

}  // namespace lota::ein
