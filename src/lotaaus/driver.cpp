#include "lotaaus/driver.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <unistd.h>

#include "text/file_commit.h"
#include "text/file_names.h"
#include "text/text_file.h"
#include "text/version.h"

namespace lota::aus {

std::string DefaultListingName(const std::string& control) {
  const std::size_t keep = control.size() >= 3 ? control.size() - 3 : 0;
  return control.substr(0, keep) + "NDA";
}

fs::path Context::Resolve(std::string_view name) const {
  return ResolveName(work_dir, fs::path(NormaliseStoredPath(name)));
}

void Context::EnsureListing() {
  if (listing.IsOpen()) return;
  listing.Append(outputs.StageCopy(listing_path, kRankListing));
}

void Context::ReportOpenFailure(std::string_view name, int errno_value) {
  EnsureListing();
  listing.Line("IO-Fehler " + std::to_string(ReportedErrorNumber(errno_value)) + " beim öffnen von " +
               std::string(name));
  error = true;
}

long long DegreesOfFreedom(const Kenndat& k, bool pseudo_observations) {
  const long long per_point = k.CoordinatesPerPoint();
  const long long observations = k.rows - (pseudo_observations ? per_point * k.Points() : 0);
  // The coordinate pseudo-observations determine the connection points; those of new points
  // determine nothing. Without connection points the datum defect is resolved instead.
  if (k.datum_kind != 0) return observations - k.unknowns + k.datum_kind;
  return observations - k.unknowns + (pseudo_observations ? per_point * k.connection_points : 0);
}

void CommitOutputs(Context& ctx) {
  std::string error;
  // A run that stopped has no results; the previous ones stay, and only the listing says why.
  bool results = !ctx.stop;
  if (ctx.tables.IsOpen()) {
    ctx.tables.Rollback();
    results = false;
  }
  // Every table another program is writing is waited for before anything is replaced, so that
  // giving up leaves the previous results whole.
  if (results && ctx.new_tables.Built() && !ctx.new_tables.LockCurrent(error)) {
    ctx.Error("FEHLER: " + error);
    results = false;
  }
  if (!results) {
    ctx.new_tables.Discard();
    ctx.outputs.DiscardUpTo(kRankPointLists);
  }
  if (!ctx.listing.Close()) {
    // A listing cut short is no listing: the earlier one stays, and so do the earlier lists and
    // tables.
    ctx.new_tables.Discard();
    ctx.outputs.Discard();
    std::fprintf(stderr, "Kann %s nicht anlegen!\n", ctx.listing_argument.c_str());
    ctx.error = true;
    return;
  }
  // The tables are renamed first (by their installer, under their locks), then the point lists,
  // the listing last. One commit record names all of them, so that a run cut off between two
  // renames is completed by the next start instead of leaving new tables beside older lists.
  std::vector<StagedFile> tables;
  if (ctx.new_tables.Built()) {
    for (const tables::TableId id : tables::kAllTables) {
      const fs::path staged = ctx.new_tables.NewFilePath(id);
      if (!staged.empty()) {
        tables.push_back({staged, ctx.new_tables.Directory() / std::string(tables::Describe(id).file_name)});
      }
    }
  }
  if (!ctx.outputs.Prepare(error, tables)) {
    ctx.new_tables.Discard();
    std::fprintf(stderr, "%s\n", error.c_str());
    ctx.error = true;
    return;
  }
  if (ctx.new_tables.Built() && !ctx.new_tables.Install(error)) {
    // The lists stay as they were; the listing, complete already, gets the reason at its end.
    ctx.outputs.DiscardUpTo(kRankPointLists);
    if (ctx.listing.Append(ctx.outputs.Stage(ctx.listing_path, kRankListing))) {
      ctx.listing.Line("FEHLER: " + error);
      ctx.listing.Close();
    }
    ctx.error = true;
  }
  if (!ctx.outputs.Commit(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    ctx.error = true;
  }
}

int RunPostprocessor(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "Aufruf: lotaaus <Steuerdatei> [<Abriss>|NUL]\n");
    return 0;
  }
  Context ctx;
  ctx.program_dir = ProgramDirectory();
  ctx.version = kVersionText;
  ctx.clock = RunClock::Now();
  const std::string& control = args[0];
  ctx.listing_argument = args.size() > 1 ? args[1] : DefaultListingName(control);
  const fs::path control_arg(control);
  ctx.work_dir = control_arg.parent_path().empty() ? fs::path(".") : control_arg.parent_path();
  ctx.control_path = ResolveName(ctx.work_dir, control_arg.filename());
  ctx.listing_path = ListingPath(ctx.listing_argument);
  ctx.listing.SetHeader(SheetHeaderText{"LOTAWIN Ver. " + ctx.version, "", ctx.clock.date, ctx.clock.time,
                                        "Abriss nach der Ausgleichung"});

  // A run cut off between the renames of its results is completed before anything is read.
  if (std::string error; !CompleteInterruptedCommit(ctx.work_dir, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 9;
  }
  if (!ctx.stream.OpenMain(ctx.control_path)) {
    std::fprintf(stderr, "Kann %s nicht öffnen!\n", control.c_str());
    return 9;
  }
  {
    // The listing of an earlier run stays until this run's listing replaces it, so here it is
    // only checked that the new one can be written beside it.
    TextWriter probe;
    const fs::path staged = ctx.outputs.Stage(ctx.listing_path, kRankListing);
    const bool ok = staged == ctx.listing_path ? probe.Append(staged) : probe.Create(staged);
    probe.Close();
    ctx.outputs.Discard();
    if (!ok) {
      std::fprintf(stderr, "Kann %s nicht anlegen!\n", ctx.listing_argument.c_str());
      return 9;
    }
  }
  try {
    ReadControlFile(ctx);
    ctx.stream.Close();
    FinishRun(ctx);
  } catch (const std::bad_alloc&) {
    ctx.Fatal("FEHLER: zu wenig Speicher");  // the reason belongs in the listing
  }
  CommitOutputs(ctx);
  if (ctx.error || ctx.stop) return 9;
  return ctx.exit_code;
}

}  // namespace lota::aus
