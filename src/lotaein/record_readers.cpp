// Readers that later work fills in. Until then each one leaves its record line unread, so the
// rest of the control file is still read in order.
#include "lotaein/record_readers.h"

namespace lota::ein {



void ReadSessionRecord(RunContext&, FieldReader&) {}
void ReadCartesianSessionRecord(RunContext&, FieldReader&) {}
void ReadGpsPointRecord(RunContext&, int, FieldReader&) {}

void ListGpsPoints(RunContext&) {}

}  // namespace lota::ein
