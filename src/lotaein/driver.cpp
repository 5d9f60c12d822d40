#include "lotaein/driver.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <unistd.h>

#include "text/file_commit.h"
#include "text/file_names.h"
#include "text/version.h"
#include "lotaein/control_reader.h"
#include "lotaein/gps_reader.h"
#include "lotaein/record_readers.h"
#include "lotaein/undulations.h"
#include "lotaein/run_context.h"
#include "lotaein/solver_input.h"

namespace lota::ein {

std::string DefaultListingName(const std::string& control) {
  const std::size_t keep = control.size() >= 3 ? control.size() - 3 : 0;
  return control.substr(0, keep) + "VDA";
}

namespace {

void Message(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Steps 4 to 14 of a run, with the control file and the listing open.
void RunSteps(RunContext& ctx) {
  // Solver input files, created empty; FEHLPKT.PKT is created for the later programs.
  auto& f = ctx.files;
  ctx.CreateBinary(f.xmatdat, "XMATDAT");
  ctx.CreateBinary(f.xmatbin, "XMATBIN");
  ctx.CreateBinary(f.ymatdat, "YMATDAT");
  ctx.CreateBinary(f.pmatdat, "PMATDAT");
  ctx.CreateBinary(f.pmatbin, "PMATBIN");
  TextWriter fehlpkt;
  if (ctx.CreateText(fehlpkt, "FEHLPKT.PKT")) fehlpkt.Close();

  ctx.progress.Status("Initialisieren");
  ctx.progress.Set(10);

  ctx.progress.Status("Einagebdatei lesen");
  ReadControlFile(ctx);

  ctx.stream.CloseIncludes();
  CloseGeoidFiles(ctx);

  // A control file without observation records never triggered the point listing; the table
  // must still be sorted (new points first) before the point files are written.
  if (ctx.listing_pass && !ctx.reader.points_listed) {
    ctx.reader.points_listed = true;
    FinishPointTable(ctx);
  }
  // Points created by GPS sessions join the new points.
  PlaceCreatedPoints(ctx);

  CheckPointDetermination(ctx);
  ListGpsPoints(ctx);

  int datum_kind = 0;
  if (ctx.params.network_type != kNetNone) {
    datum_kind = WriteSolverInput(ctx);
  } else {
    for (BinaryFile* b : {&f.xmatdat, &f.xmatbin, &f.ymatdat, &f.pmatdat, &f.pmatbin}) {
      if (!b->Close()) ctx.error = true;
    }
  }

  const auto nfrei = ctx.Resolve("NFREI.A");
  if (datum_kind < 1) {
    std::remove(nfrei.c_str());
  } else {
    TextWriter w;
    if (ctx.CreateText(w, "NFREI.A")) {
      w.WriteLine(std::to_string(datum_kind));
      if (!w.Close()) ctx.error = true;
    }
  }

  // A later pass that stopped early read only part of the points: the previous pass's point
  // files stay for the run that follows the repair.
  if (ctx.listing_pass || !ctx.stop) WritePointFiles(ctx);

  f.pmat0.Close();
  f.pfakt.Close();
  if (ctx.write_height_levels && !WriteHeightLevelFile(ctx.Resolve("PKTNIV.DAT"), ctx.points)) {
    ctx.ReportOpenFailure("PKTNIV.DAT", errno);
  }
}

}  // namespace

int RunPreprocessor(const std::vector<std::string>& args) {
  if (args.empty()) {
    Message("Aufruf: lotaein <Steuerdatei> [<Abriss>|NUL]");
    return 0;
  }
  RunContext ctx;
  ctx.program_dir = ProgramDirectory();
  ctx.version = kVersionText;
  ctx.clock = RunClock::Now();
  ctx.progress = Progress(isatty(STDERR_FILENO) != 0);

  const std::string& control = args[0];
  const std::string listing_arg = args.size() > 1 ? args[1] : DefaultListingName(control);
  const fs::path control_arg(control);
  ctx.work_dir = control_arg.parent_path().empty() ? fs::path(".") : control_arg.parent_path();
  ctx.control_path = ResolveName(ctx.work_dir, control_arg.filename());
  ctx.listing_path = ListingPath(listing_arg);

  ctx.listing.SetHeader(SheetHeaderText{"LOTAWIN Ver. " + ctx.version, "", ctx.clock.date,
                                        ctx.clock.time, "Abriss vor der Ausgleichung"});

  ctx.progress.Status("Dateien öffnen");
  if (!ctx.stream.OpenMain(ctx.control_path)) {
    Message("Kann " + control + " nicht öffnen!");
    return 9;
  }
  // A later pass of the chain writes no listing: the first pass's listing stays untouched even
  // when the command line names it. The listing pass writes its listing beside the earlier one,
  // which it replaces only when the run ends: a run that is cut off leaves the earlier listing
  // whole, and a symbolic link in its place is replaced, never written through.
  if (!IsLaterPass(ctx) && !ctx.listing.Create(ctx.listing_file.Stage(ctx.listing_path))) {
    Message("Kann " + listing_arg + " nicht anlegen!");
    return 9;
  }

  try {
    RunSteps(ctx);
  } catch (const std::bad_alloc&) {
    // The reason belongs in the listing, not only on stderr. The tables of the run are dropped
    // first so that the message itself finds memory.
    ctx.points = {};
    ctx.rows = {};
    LaterPassFatal(ctx, "FEHLER: zu wenig Speicher");
  }

  ctx.stream.Close();
  std::string error;
  if (!ctx.listing.Close()) {
    ctx.listing_file.Discard();
    Message("Kann " + listing_arg + " nicht anlegen!");
    ctx.error = true;
  } else if (!ctx.listing_file.Commit(error)) {
    Message(error);
    ctx.error = true;
  }
  ctx.progress.Finish();
  if (ctx.error) ctx.exit_code = 9;
  return ctx.exit_code;
}

}  // namespace lota::ein
