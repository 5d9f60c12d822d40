// lotasort: brings the control file into the order the preprocessor reads.
//
// `lotasort <proj>/LOTA.ein` writes <proj>/LOTA.srt: the same lines, with every point record
// ("$FP", "$NP", "$FL", "$FH", "$NI") and every point-file include ("$KF") that stands after the
// first observation record moved, in its own order, to just before that observation record. All
// other records keep their order ("$NT" stays before "$GW", GPS files before terrestrial ones when
// they were so), and a line without a known key stays with the record it continues. Lines after
// "$$$" are left where they are. Bytes are kept as they are; lines end with CR LF.
//
// On failure (no argument, control file not readable, LOTA.srt not writable) the hints go to
// <proj>/LOTA.SRT, no LOTA.srt is left, and the exit code is 1.
#pragma once

#include <string>
#include <vector>

namespace lota::chain {

int RunLotasort(const std::vector<std::string>& args);

// The sorted lines (without line ends) of a control file's lines.
std::vector<std::string> SortControlLines(const std::vector<std::string>& lines);

}  // namespace lota::chain
