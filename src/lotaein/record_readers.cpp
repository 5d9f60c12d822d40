// Readers that later work fills in. Until then each one leaves its record line unread, so the
// rest of the control file is still read in order.
#include "lotaein/record_readers.h"

namespace lota::ein {

void ReadPointRecord(RunContext&, int, FieldReader&) {}
void ReadHeightLevelRecord(RunContext&, FieldReader&) {}
void LoadPreviousPassPoints(RunContext&, int) {}
void FinishPointTable(RunContext&) {}

void ReadStationRecord(RunContext&, FieldReader&) {}
void ReadDirectionRecord(RunContext&, int, FieldReader&) {}
void ReadDistanceRecord(RunContext&, FieldReader&) {}
void ReadHeightRecord(RunContext&, int, FieldReader&) {}
void CheckFictitiousHeightDifferences(RunContext&) {}
void EnsureReductionRecord(RunContext&) {}

void ReadSessionRecord(RunContext&, FieldReader&) {}
void ReadCartesianSessionRecord(RunContext&, FieldReader&) {}
void ReadGpsPointRecord(RunContext&, int, FieldReader&) {}

void InterpolateUndulations(RunContext&) {}
void OpenHeightReferenceSurface(RunContext&) {}
void CloseGeoidFiles(RunContext&) {}

void CheckPointDetermination(RunContext&) {}
void ListGpsPoints(RunContext&) {}
int WriteDatumFiles(RunContext&) { return 0; }
void WritePointFiles(RunContext&) {}

}  // namespace lota::ein
