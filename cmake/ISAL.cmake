# The Deflate coder of the fast modes, the inflater and the CRC-32: igzip from ISA-L
# (Debian: libisal-dev). Defines the imported target ISAL::ISAL or stops the configure step.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KW_ISAL QUIET IMPORTED_TARGET GLOBAL libisal>=2.30)
endif()

if(KW_ISAL_FOUND)
  add_library(ISAL::ISAL ALIAS PkgConfig::KW_ISAL)
  set(KW_ISAL_DESCRIPTION "libisal ${KW_ISAL_VERSION} (pkg-config)")
else()
  # No pkg-config file (or no pkg-config): look for the header and the library directly.
  find_path(KW_ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
  find_library(KW_ISAL_LIBRARY NAMES isal)
  if(NOT KW_ISAL_INCLUDE_DIR OR NOT KW_ISAL_LIBRARY)
    message(FATAL_ERROR
      "ISA-L (igzip) was not found: the engine needs its Deflate, inflate and CRC-32.\n"
      "Install the package libisal-dev (scripts/bootstrap.sh installs everything the build "
      "needs), or point CMAKE_PREFIX_PATH at an ISA-L 2.30 or later installation.\n"
      "  header isa-l/igzip_lib.h: ${KW_ISAL_INCLUDE_DIR}\n"
      "  library libisal: ${KW_ISAL_LIBRARY}")
  endif()
  add_library(ISAL::ISAL UNKNOWN IMPORTED)
  set_target_properties(ISAL::ISAL PROPERTIES
    IMPORTED_LOCATION "${KW_ISAL_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KW_ISAL_INCLUDE_DIR}")
  set(KW_ISAL_DESCRIPTION "${KW_ISAL_LIBRARY}")
endif()
message(STATUS "ISA-L: ${KW_ISAL_DESCRIPTION}")
