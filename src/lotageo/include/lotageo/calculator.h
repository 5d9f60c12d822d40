// lotageo's work: one input line in, one output line (or a message) out, and the run over
// all input files.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "lotageo/options.h"

namespace lota::geo {

// The result of one input line: the output line (without a line end) when `ok`, else the
// message saying what is wrong with it.
struct LineResult {
  bool ok = false;
  std::string text;
};

// True for a line that carries no point: empty, blanks only, or "#" as its first non-blank
// character.
bool IsBlankOrComment(std::string_view line);

// Converts one input line (UTF-8, without its line end) as the options say.
LineResult ProcessLine(const Options& options, std::string_view line);

// The whole program: reads the command line, converts every line of the input files (or of
// `in`) to `out`, and reports bad lines and usage errors on `err`. Returns the exit status:
// 0 all converted, 1 some line or file failed, 2 bad command line.
int RunLotageo(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace lota::geo
