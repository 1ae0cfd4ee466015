# Read by cpack for each generator.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME qz-reraduvu)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
