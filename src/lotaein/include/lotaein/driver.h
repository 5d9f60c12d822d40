// The preprocessor run: command line, files, steps, exit code.
#pragma once

#include <string>
#include <vector>

namespace lota::ein {

// Runs the preprocessor with the command-line arguments (without the program name).
// Returns the exit code: 0 after a run without error, 9 when the run stopped or its error flag
// was set. Without arguments it prints the usage on stderr and returns 0.
int RunPreprocessor(const std::vector<std::string>& args);

// The listing path for a control file path when no second argument is given: the control path
// without its last three characters, followed by "VDA".
std::string DefaultListingName(const std::string& control);

}  // namespace lota::ein
