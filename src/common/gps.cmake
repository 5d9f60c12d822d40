# GPS sessions and GPS points: the records and the decisions on them, shared by the
# preprocessor and the postprocessor.
target_sources(lota_common PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gps_records.cpp)
