// The command line of lotaconv: converters of raw field data for scripts and batch work.
//
//   lotaconv satzmittel [-p PROJECT] FILE.RLF...   set means into PROJECT (default: .)
//   lotaconv spannmass FILE...                     tape-measure files converted in place
//   lotaconv qzv LIST [-o FILE] [--project-number N]   QZVERM file from a coordinate list
//   lotaconv alk LIST [-o FILE]                        ALK point file
//   lotaconv edbs LIST [-o FILE]                       EDBS file
//   lotaconv --help | --version
//
// Each subcommand is one row of a table; a new converter is a new row. Usage errors print the
// usage on standard error and give 2; messages go to standard error, the summary to standard
// output.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lota::conv {

inline constexpr int kExitDone = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

struct Subcommand {
  std::string_view name;
  std::string_view synopsis;     // the usage line after "lotaconv "
  std::string_view description;  // indented lines for --help
  int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

std::span<const Subcommand> Subcommands();

std::string UsageText();
std::string VersionText();  // "lotaconv a.b.c.d"

// The whole program: `args` are the arguments after the program name.
int RunLotaconv(std::span<const std::string> args, std::ostream& out, std::ostream& err);

int RunSetMeansCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunTapeMeasureCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunQzvermCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunAlkCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunEdbsCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace lota::conv
