# The solver's input and result files: layouts, writers and readers.
target_sources(lota_common PRIVATE ${CMAKE_CURRENT_LIST_DIR}/solver_files.cpp)
