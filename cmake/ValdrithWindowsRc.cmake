# Mends the version resource script that juceaide writes: it sets FILEVERSION but no PRODUCTVERSION, which then
# reads 0.0.0.0 in the binary version block. Adds PRODUCTVERSION with the FILEVERSION numbers.
#   cmake -D RC_FILE=<resources.rc> -P ValdrithWindowsRc.cmake
file(READ "${RC_FILE}" rc)
if(rc MATCHES "\nPRODUCTVERSION")
  return()
endif()
if(NOT rc MATCHES "\nFILEVERSION +([0-9]+,[0-9]+,[0-9]+,[0-9]+)\n")
  message(FATAL_ERROR "${RC_FILE}: no FILEVERSION line to take the product version from")
endif()
string(REPLACE "${CMAKE_MATCH_0}" "${CMAKE_MATCH_0}PRODUCTVERSION ${CMAKE_MATCH_1}\n" rc "${rc}")
file(WRITE "${RC_FILE}" "${rc}")
