# Geodetic computations: projection, cartesian conversions, Helmert transformation, grid
# reductions, ellipsoidal inverse problem, angle forms.
target_sources(lota_common PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/angle_format.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ellipsoidal_inverse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/geocentric.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/grid_reductions.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/helmert.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/transverse_mercator.cpp
)
