#include <gtest/gtest.h>

#include "lotaaus/driver.h"

namespace lota::aus {
namespace {

TEST(Postprocessor, ListingNameAndDegreesOfFreedom) {
  EXPECT_EQ(DefaultListingName("/p/LOTA.EIN"), "/p/LOTA.NDA");
  EXPECT_EQ(DefaultListingName("X.EIN"), "X.NDA");
  Kenndat k;
  k.network_type = 2;
  k.new_points = 2;
  k.connection_points = 4;
  k.unknowns = 2 * 6 + 2;  // two orientations
  k.rows = 14 + 12;        // observations and the pseudo-observations
  EXPECT_EQ(DegreesOfFreedom(k), 14 - 2 - 4);
  k.datum_kind = 4;        // a free network: no pseudo-observations
  k.new_points = 6;
  k.connection_points = 0;
  k.rows = 14;
  EXPECT_EQ(DegreesOfFreedom(k), 14 - 14 + 4);
  Kenndat h;
  h.network_type = 1;
  h.new_points = 3;
  h.connection_points = 2;
  h.unknowns = 5;
  h.rows = 5 + 7;
  EXPECT_EQ(DegreesOfFreedom(h), 7 - 3);
}

}  // namespace
}  // namespace lota::aus
