# Finds TinyXML (Debian: libtinyxml-dev), which ships neither a CMake
# package nor a pkg-config file, and defines the imported target
# TinyXML::TinyXML.
#
# Sets TinyXML_FOUND, TINYXML_INCLUDE_DIR and TINYXML_LIBRARY.
#
# Debian's tinyxml.h defines TIXML_USE_STL itself, so the library is always
# the standard-library flavour; the definition is carried anyway so that a
# header without it declares the same classes the library was built with.
find_path(TINYXML_INCLUDE_DIR tinyxml.h)
find_library(TINYXML_LIBRARY tinyxml)
mark_as_advanced(TINYXML_INCLUDE_DIR TINYXML_LIBRARY)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(TinyXML REQUIRED_VARS TINYXML_LIBRARY TINYXML_INCLUDE_DIR)

if(TinyXML_FOUND AND NOT TARGET TinyXML::TinyXML)
  add_library(TinyXML::TinyXML UNKNOWN IMPORTED)
  set_target_properties(TinyXML::TinyXML PROPERTIES
    IMPORTED_LOCATION "${TINYXML_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TINYXML_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)
endif()
