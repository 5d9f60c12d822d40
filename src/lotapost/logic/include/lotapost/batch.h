// The batch mode of lotapost: a plan run without a window, for scripts.
//
//   lotapost --batch [--input-type 0|1|2|3] CONTROLPOINTS PLAN.RPL [--output-type 0|1|3]
//            [--class 1|2] [--title TEXT] [-o DIR]
//
// The input type follows from the file name when not given (.DB 0, .KL 1, .KLH 2, .ASC 3); the
// output type is 1 (LOTAPOST.KL); class and title come from the settings file when it exists,
// else class 1 and no title. Every output goes into DIR (default: the plan's directory). The
// protocol goes to standard output, messages to standard error.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace lota::lotapost {

// Runs the batch mode with the arguments after the program name (the first is "--batch").
// Exit code 0 when every line of the plan was computed and everything written, 1 when a line
// failed or an input could not be read or an output not written, 2 on a bad command line.
int RunBatch(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// The usage text for a bad command line.
extern const char kBatchUsage[];

}  // namespace lota::lotapost
