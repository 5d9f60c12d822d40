target_sources(lota_common PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/statistics.cpp)
