// The adjustment parameters of a project without widgets: the lists the dialog offers, the text
// form of each value, the stored defaults (settings section LOTAPAR), and the rules that tie the
// controls together, each as a plain function on the record.
#pragma once

#include <QSettings>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/geoid_table.h"
#include "shell/menu.h"
#include "tables/parameter_table.h"

namespace lota::shell {

using tables::ParameterRecord;

// The network types in list order (the record keeps the position 1-8; the control file gets the
// code).
struct NetworkTypeEntry {
  std::string_view text;
  int code = 0;
};
std::span<const NetworkTypeEntry> NetworkTypes();
// The code of a list position, nothing outside 1-8.
std::optional<int> NetworkCode(int position);
// The ellipsoid list (positions 1-6, both ellipsoid lists) and the geoid models (0-14).
std::span<const std::string_view> EllipsoidTexts();
std::span<const std::string_view> GeoidModelTexts();

// The settings section of the stored defaults.
inline constexpr std::string_view kDefaultsSection = "LOTAPAR";

// The text a value is shown and written in: integers in decimal, floats in their shortest form
// that reads back exactly, with "." and an exponent where that is shorter ("0.005", "2E-6",
// "1E-10", "50.5"), booleans 0/1, text as it is; "" without a value.
std::string NumberText(double value);
std::string ValueText(const ParameterRecord& record, std::string_view column);

// Sets a field from the text of its control: blank text clears it; numbers are read in the
// control file's syntax, a ',' taken as the decimal point. The German message naming the field
// when the text is no value of the field's type (the record is then unchanged).
std::optional<std::string> SetFromText(ParameterRecord& record, std::string_view column,
                                       std::string_view text);

// The record of a project that has none yet: every field with a stored default takes it from the
// settings, or its preset when the settings lack it; the rest stays empty.
ParameterRecord NewParameterRecord(QSettings& settings, Surface surface, int project_number);
// Reads the stored defaults (or presets) into the fields that have one.
void ReadParameterDefaults(QSettings& settings, Surface surface, ParameterRecord& record);
// Stores the fields that have a stored default: integers as integers (Schätzfaktor rounded half
// to even), booleans 0/1, the others as their text; an empty field removes its value.
void SaveParameterDefaults(QSettings& settings, const ParameterRecord& record);

// What the dialog shows for a record.
struct ParameterView {
  bool coordinate_system = true;  // group "Koordinatensystem"
  bool free_network = true;       // "Freies Netz"
  bool distance_scale = true;     // "Streckenmaßstab"
  bool addition_constant = true;  // "Additionskonstante"
  bool observation_lists = true;  // the lists of distances, directions and height differences
  bool robust_factor = false;     // "Faktor " and its field
  bool gps_transformation = false;    // group "Transformationsparameter GPS Vektoren"
  bool geoid_transformation = false;  // group "Transformationsparameter Bezugsellipsoid -> GRS80"
  bool geoid_file = false;            // the geoid ellipsoid list and the geoid file field
  std::string_view geoid_file_label = "GeoidDatei";
};
ParameterView ViewOf(const ParameterRecord& record);

// The GPS parameter switch is allowed at these network-type positions (3, 5, 6, 8).
bool GpsParameterAllowed(int network_position);

// The rules of the controls, each applied to the record.
void ChooseNetworkType(ParameterRecord& record, int position);
void ChooseGeoidModel(ParameterRecord& record, int model);
void ChooseGeoidEllipsoid(ParameterRecord& record, int position);
void SetFreeNetwork(ParameterRecord& record, bool on);
void SetDistanceScale(ParameterRecord& record, bool on);
// The switch follows `on` where the network type allows it; elsewhere it is cleared.
void SetGpsParameter(ParameterRecord& record, bool on);
// "Gauß-Krüger" and "UTM" are one exclusive pair: 0 Gauß-Krüger, 1 UTM.
void SetProjection(ParameterRecord& record, int projection);

// A set of the geoid transformation table taken over: the seven parameters and the geoid file,
// all or nothing. The German message when its file could not be written into the control file
// as the same file (see PathProblem); the record is then unchanged.
std::optional<std::string> TakeGeoidTransformation(ParameterRecord& record,
                                                   const GeoidTransformation& taken);

// The lines of a file list: split at CR LF, LF or CR; the list ends at its first empty line.
std::vector<std::string> FileListLines(std::string_view memo);
// The list with `path` appended as a new line, unless a line holds it already (then unchanged).
std::string AppendToFileList(std::string_view memo, std::string_view path, bool* added = nullptr);

// Text values of the control file (the title, a group code) with every control character
// (U+0000-U+001F, U+007F, U+0080-U+009F) made a blank, so that no value can start a record.
std::string BlankControlCharacters(std::string_view text);

// Why `path` cannot be written into the control file so that the programs open that same file,
// or nothing: a control character, a character Windows-1252 cannot hold, more than `max_chars`
// characters (0: no limit), blanks at either end, or a '\' or a drive letter (the readers take
// them as a Windows path). `field` names the field in the message.
std::optional<std::string> PathProblem(std::string_view field, std::string_view path,
                                       std::size_t max_chars);

}  // namespace lota::shell
