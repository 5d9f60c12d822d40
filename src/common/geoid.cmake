# Geoid undulation models: the data-file models, the support-point interpolation, the datum round
# trip and the loader of the height reference surface library.
target_sources(lota_common PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/geoid_datum.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/geoid_grids.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/geoid_interpolation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/height_surface_library.cpp
)
# The height reference surface library is loaded with dlopen.
target_link_libraries(lota_common PUBLIC ${CMAKE_DL_LIBS})
