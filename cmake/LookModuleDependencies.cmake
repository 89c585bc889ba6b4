# The third-party packages that the LookModule libraries link, in one place.
# The build reads this list with find_package, and the installed
# LookModuleConfig.cmake reads the same list with find_dependency, so a
# consumer of the package finds exactly what the libraries were built with.
#
# One entry per package: its find_package arguments, separated by spaces.
# A package that ships no CMake configuration of its own gets a small
# Find<Name>.cmake module beside this file; it is installed with the package.
set(_LookModule_dependencies
  "ICU COMPONENTS uc"   # code-page conversion (Utility)
  "TinyXML"             # XML class and object files, the player snapshot (FindTinyXML.cmake)
)
#
# What Debian 12 offers for the packages the host library is to need next:
#   "SQLite3"   CMake's own FindSQLite3 module: SQLite::SQLite3
#   "msgpack"   the msgpack-cxx package configuration: msgpackc-cxx
#   hiredis     its HiredisConfig.cmake defines no target and fails when no
#               version is asked for: give it a FindHiredis.cmake here
