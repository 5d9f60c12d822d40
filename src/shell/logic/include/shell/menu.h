// The main window's menu as data: every entry with its caption, the surface it belongs to, and
// what it does (open a dialog, open a document in the editor, start a program and wait for it,
// start a program without waiting, run one of the shell's own file operations).
//
// The widget layer builds the menu bar from this table and runs an entry through the handler of
// its kind; everything an entry starts is computed here from the program and project directories,
// as a program path plus an argument vector (never a command line).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lota::shell {

namespace fs = std::filesystem;

enum class Surface { kVirn, kLota };

// Where an entry is shown.
enum class Shown { kAlways, kVirnOnly, kLotaOnly };

enum class ActionKind {
  kProjectDialog,      // "&Projekt" -> "&Bearbeiten"
  kProjectList,        // "&Projekt" -> "&Liste"
  kClose,              // "&Projekt" -> "&Ende"
  kNotYet,             // "Noch nicht verfügbar."
  kParameterDialog,    // "&Ausgleichung" -> "&Parameter": the adjustment parameters
  kEditDocument,       // editor on a fixed document (`document` below)
  kEditCreated,        // the same, the document created empty when missing
  kPickAndEdit,        // picker, then the editor on the chosen file
  kCopyIn,             // picker (multi), byte copy of each file into the project
  kAppendTapeFiles,    // picker (multi), appended to MESS.DAT
  kWait,               // start-and-wait `program` with `arguments`
  kDetached,           // start `program` with `arguments` without waiting
  kTivexRun,           // picker, wait TIVEX [file] in the program dir, then editor on file.LST
  kSetMeans,           // picker (multi), set means into Viruruv.LST and MESS.DAT of the project
  kTapeMeasures,       // picker (multi), each tape-measure file converted in place
  kQzvermExport,       // picker for a coordinate list, "<project number>.QZV" in the project
  kAlkExport,          // picker for a coordinate list, LOTA.ALK in the project
  kEdbsExport,         // picker for a coordinate list, save picker for the EDBS file
  kNewBeb,             // create picker, a missing BEB file written with its header, editor
  kTrimble,            // the Trimble converter's dialog
  kBebReferences,      // BEB picker, then GPS files (multi) whose record (`document`) replaces its kind
  kNewDocument,        // the editor without a document
  kDeleteFiles,        // picker (multi), question, deletion
  kSettings,           // settings dialog
  kPrinterSetup,       // printer set-up dialog
  kHelpUsage,          // the documentation on using the help
  kHelpContents,       // the suite's documentation
  kAbout,              // about box
};

// Where the working directory of a started program is.
enum class WorkingDir { kNone, kProject, kProgram };

// Which directory a fixed document lives in.
enum class DocumentDir { kProject, kData };

enum class PickerMode { kOpen, kOpenMulti, kCreate, kMustExist };

struct Picker {
  std::string_view virn_filter;  // Windows-style filter "desc|pattern|..." (empty: no picker)
  std::string_view lota_filter;  // the filter on the LOTA surface when it differs, else empty
  std::string_view title;
  PickerMode mode = PickerMode::kOpen;
};

struct MenuEntry {
  std::string_view id;       // stable name, e.g. "messdaten.gps.geogenius"
  std::string_view menu;     // top-level caption, e.g. "&Messdaten"
  std::string_view submenu;  // caption of the submenu, or empty
  std::string_view caption;
  Shown shown = Shown::kAlways;
  ActionKind kind = ActionKind::kNotYet;
  std::string_view program;   // outside program as the suite names it ("VEKLES.EXE")
  // Arguments; "<proj>/" at the front of one is the project directory, "<proj>" alone the
  // directory itself.
  std::vector<std::string_view> arguments;
  WorkingDir cwd = WorkingDir::kNone;
  bool report_failure = true;  // false: a failed start or run is not reported
  std::string_view document;   // kEditDocument / kEditCreated
  DocumentDir document_dir = DocumentDir::kProject;
  Picker picker;
};

// The top-level menus in their order, with where they are shown and whether they need a project.
struct TopMenu {
  std::string_view caption;
  Shown shown = Shown::kAlways;
  bool needs_project = false;
};
std::span<const TopMenu> TopMenus();

// Every entry, in menu order (entries of one submenu follow each other).
std::span<const MenuEntry> MenuEntries();
const MenuEntry* FindEntry(std::string_view id);

bool IsShown(Shown shown, Surface surface);

// The visible state of the main window for a surface and a project number.
struct WindowState {
  std::string caption;       // "VIRN Ver. 1.0.0.0" / "LOTA Ver. 1.0.0.0"
  std::string logo;          // "VIRN" / "LOTA"
  bool footer_shown = false; // the footer panel (VIRN only)
};
WindowState StateFor(Surface surface, std::string_view version);
// Whether a top menu is enabled (project menus need a project number above 0).
bool MenuEnabled(const TopMenu& menu, int project_number);

// A program start worked out for an entry.
struct ProgramStart {
  fs::path program;                // the file looked up in the program directory
  std::vector<std::string> args;
  fs::path working_dir;            // empty: none given
  std::string caption;             // "VEKLES.EXE", for "<CAPTION>: <text>"
};
ProgramStart StartFor(const MenuEntry& entry, const fs::path& program_dir,
                      const fs::path& project_dir);

// An outside program in `dir`: its exact name, else the one entry that equals it without regard to
// case, else the same with ".exe" dropped or added ("KPX.exe" finds `kpx`). When nothing is found,
// `dir/name`, whose start then fails with "Datei wurde nicht gefunden.".
fs::path FindOutsideProgram(const fs::path& dir, std::string_view name);

// Qt's filter form of a Windows-style filter: "Orvo Meßdaten (*.RLF)|*.RLF|Alle Dateien (*.*)|*.*"
// -> "Orvo Meßdaten (*.RLF) (*.RLF);;Alle Dateien (*.*) (*.*)". An empty pair left by a trailing
// '|' is dropped.
std::string QtFilter(std::string_view windows_filter);
// The extension of the first pattern that has a plain one ("*.RLF" -> "RLF"; "PUNKTE.DAT" ->
// "DAT"), or empty ("*.*", "*.KL*").
std::string DefaultSuffix(std::string_view windows_filter);
// The filter of a picker on a surface.
std::string_view FilterFor(const Picker& picker, Surface surface);

// The TIVEX protocol of a computed file: its name with the last three characters replaced by
// "LST".
fs::path TivexListing(const fs::path& chosen);

}  // namespace lota::shell
