# The program's version, from project(VERSION), for code that shows or compares it:
# link qz_version and include "QzVersion.h".
configure_file(${CMAKE_CURRENT_LIST_DIR}/QzVersion.h.in ${CMAKE_BINARY_DIR}/generated/QzVersion.h @ONLY)
add_library(qz_version INTERFACE)
target_include_directories(qz_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
