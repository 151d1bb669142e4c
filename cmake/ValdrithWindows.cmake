# The 64-bit Windows module, cross-built with mingw-w64 (cmake/mingw-w64.cmake): included by
# processor/CMakeLists.txt after the plug-in target exists, only when building for Windows.
#
# - Debian's JUCE carries no zlib, libpng or libjpeg code: link static builds instead (zlib from
#   libz-mingw-w64-dev, libpng and libjpeg from third_party/ via tools/windows/build-deps.sh, run here at configure
#   time; it does nothing when the prefix is up to date). FLAC and Ogg Vorbis are not built for Windows, so their
#   readers are left out; the module reads no audio files.
# - Link the C and C++ runtimes statically so that the DLL imports system DLLs only.
# - Give the DLL its version resource. JUCE 7.0.5 adds one only to applications and leaves the binary
#   PRODUCTVERSION at 0,0,0,0; the generated .rc is mended before windres sees it.

if(NOT WIN32)
  return()
endif()

set(VALDRITH_WIN_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Static libpng and libjpeg for Windows")
execute_process(COMMAND "${PROJECT_SOURCE_DIR}/tools/windows/build-deps.sh" "${VALDRITH_WIN_DEPS_PREFIX}"
                RESULT_VARIABLE _valdrith_deps_result)
if(NOT _valdrith_deps_result EQUAL 0)
  message(FATAL_ERROR "Building the Windows image libraries failed (see ${VALDRITH_WIN_DEPS_PREFIX}/src/*.log)")
endif()
find_library(_valdrith_mingw_zlib NAMES libz.a REQUIRED)

target_compile_definitions(Valdrith PUBLIC
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0)
# The jpeglib.h wrapper must come before the real header.
target_include_directories(Valdrith BEFORE PRIVATE
  "${PROJECT_SOURCE_DIR}/tools/windows/include"
  "${VALDRITH_WIN_DEPS_PREFIX}/include")
target_link_libraries(Valdrith PRIVATE
  "${VALDRITH_WIN_DEPS_PREFIX}/lib/libpng16.a"
  "${VALDRITH_WIN_DEPS_PREFIX}/lib/libjpeg.a"
  "${_valdrith_mingw_zlib}")

# -static also makes juce_core's plain "-lz" pick libz.a rather than the zlib DLL's import library.
target_link_options(Valdrith_VST3 PRIVATE -static -static-libgcc -static-libstdc++)

_juce_add_resources_rc(Valdrith Valdrith_VST3)
get_target_property(_valdrith_generated Valdrith JUCE_GENERATED_SOURCES_DIRECTORY)
add_custom_command(OUTPUT "${_valdrith_generated}/resources.rc" APPEND
  COMMAND "${CMAKE_COMMAND}" -D "RC_FILE=${_valdrith_generated}/resources.rc"
          -P "${CMAKE_CURRENT_LIST_DIR}/ValdrithWindowsRc.cmake"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/ValdrithWindowsRc.cmake")
