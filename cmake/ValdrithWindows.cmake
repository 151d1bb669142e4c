# The 64-bit Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64.cmake). processor/CMakeLists.txt
# includes this after the plug-in target exists; tests/windows uses its functions for the smoke host.
#
# - Debian's JUCE carries no zlib, libpng or libjpeg code: link static builds instead (zlib from
#   libz-mingw-w64-dev, libpng and libjpeg from third_party/ via tools/windows/build-deps.sh, run here at configure
#   time; it does nothing when the prefix is up to date). FLAC and Ogg Vorbis are not built for Windows, so their
#   readers are left out; nothing here reads those files.
# - Link the C and C++ runtimes statically so that the binaries import system DLLs only.
# - Ship the licence notices of the statically linked libpng and libjpeg in the bundle's Resources folder.
# - Give the plug-in DLL its version resource. JUCE 7.0.5 adds one only to applications and leaves the binary
#   PRODUCTVERSION at 0,0,0,0; the generated .rc is mended before windres sees it.

if(NOT WIN32)
  return()
endif()

set(_valdrith_root "${CMAKE_CURRENT_LIST_DIR}/..")
set(VALDRITH_WIN_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Static libpng and libjpeg for Windows")
execute_process(COMMAND "${_valdrith_root}/tools/windows/build-deps.sh" "${VALDRITH_WIN_DEPS_PREFIX}"
                RESULT_VARIABLE _valdrith_deps_result)
if(NOT _valdrith_deps_result EQUAL 0)
  message(FATAL_ERROR "Building the Windows image libraries failed (see ${VALDRITH_WIN_DEPS_PREFIX}/src/*.log)")
endif()
find_library(VALDRITH_MINGW_ZLIB NAMES libz.a REQUIRED)

# For the target that compiles the JUCE modules (a plug-in's shared-code library, or a console app).
function(valdrith_windows_juce_modules target)
  target_compile_definitions(${target} PUBLIC
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)
  # The jpeglib.h wrapper must come before the real header.
  target_include_directories(${target} BEFORE PRIVATE
    "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/windows/include"
    "${VALDRITH_WIN_DEPS_PREFIX}/include")
  target_link_libraries(${target} PRIVATE
    "${VALDRITH_WIN_DEPS_PREFIX}/lib/libpng16.a"
    "${VALDRITH_WIN_DEPS_PREFIX}/lib/libjpeg.a"
    "${VALDRITH_MINGW_ZLIB}")
endfunction()

# For the target that links the DLL or executable. -static also makes juce_core's plain "-lz" pick libz.a rather
# than the zlib DLL's import library.
function(valdrith_windows_static_runtime target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

if(TARGET Valdrith AND TARGET Valdrith_VST3)
  valdrith_windows_juce_modules(Valdrith)
  valdrith_windows_static_runtime(Valdrith_VST3)

  _juce_add_resources_rc(Valdrith Valdrith_VST3)
  get_target_property(_valdrith_generated Valdrith JUCE_GENERATED_SOURCES_DIRECTORY)
  add_custom_command(OUTPUT "${_valdrith_generated}/resources.rc" APPEND
    COMMAND "${CMAKE_COMMAND}" -D "RC_FILE=${_valdrith_generated}/resources.rc"
            -P "${CMAKE_CURRENT_LIST_DIR}/ValdrithWindowsRc.cmake"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/ValdrithWindowsRc.cmake")

  set(_valdrith_licences "$<TARGET_FILE_DIR:Valdrith_VST3>/../Resources/Licences")
  add_custom_command(TARGET Valdrith_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_valdrith_licences}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_valdrith_root}/third_party/libpng/LICENSE"
            "${_valdrith_licences}/libpng-LICENSE.txt"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_valdrith_root}/third_party/libjpeg-turbo/LICENSE.md"
            "${_valdrith_licences}/libjpeg-turbo-LICENSE.md"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_valdrith_root}/third_party/libjpeg-turbo/README.ijg"
            "${_valdrith_licences}/libjpeg-turbo-README.ijg.txt"
    VERBATIM)
endif()
