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
  "SQLite3"             # the reference host's store (CMake's FindSQLite3: SQLite::SQLite3)
  "msgpack CONFIG"      # the reference host's wire format (msgpack-cxx: msgpackc-cxx)
  "Hiredis"             # the reference host's Redis world (FindHiredis.cmake: Hiredis's own
                        # configuration defines no target)
)
