# The editor's controls and dialogs as source lists, and valdrith_link_ui_kit(<target>), which gives tests
# and tools the same sources as a static library built without the plug-in.
set(VALDRITH_CONTROLS_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(VALDRITH_CONTROL_SOURCES
  "${VALDRITH_CONTROLS_DIR}/CustomLookAndFeel.cpp"
  "${VALDRITH_CONTROLS_DIR}/EmbeddedFonts.cpp"
  "${VALDRITH_CONTROLS_DIR}/InputDialog.cpp"
  "${VALDRITH_CONTROLS_DIR}/LabelButton.cpp"
  "${VALDRITH_CONTROLS_DIR}/ModalOverlay.cpp"
  "${VALDRITH_CONTROLS_DIR}/RotaryKnobTb.cpp"
  "${VALDRITH_CONTROLS_DIR}/RoundToggleButton.cpp"
  "${VALDRITH_CONTROLS_DIR}/RoundedPanel.cpp"
  "${VALDRITH_CONTROLS_DIR}/SpinToggleButton.cpp"
  "${VALDRITH_CONTROLS_DIR}/Spinner.cpp"
  "${VALDRITH_CONTROLS_DIR}/SpinnerBox.cpp"
  "${VALDRITH_CONTROLS_DIR}/TriangleButton.cpp")

function(valdrith_link_ui_kit target)
  if(NOT TARGET ValdrithJuceGui)
    # The JUCE modules once, without our warning flags.
    add_library(ValdrithJuceGui STATIC)
    target_link_libraries(ValdrithJuceGui
      PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
              juce::juce_gui_basics juce::juce_recommended_config_flags)
    target_compile_definitions(ValdrithJuceGui PUBLIC JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0)
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
      # Debian's JUCE decodes images with the system's libpng and libjpeg.
      target_link_libraries(ValdrithJuceGui PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()

    add_library(ValdrithUiKit STATIC ${VALDRITH_CONTROL_SOURCES} "${VALDRITH_CONTROLS_DIR}/../AboutDialog.cpp")
    target_include_directories(ValdrithUiKit
      PUBLIC "${VALDRITH_CONTROLS_DIR}/.." $<TARGET_PROPERTY:ValdrithJuceGui,INCLUDE_DIRECTORIES>)
    target_compile_definitions(ValdrithUiKit PUBLIC $<TARGET_PROPERTY:ValdrithJuceGui,COMPILE_DEFINITIONS>)
    target_link_libraries(ValdrithUiKit PUBLIC ValdrithJuceGui ValdrithResources)
    valdrith_project_warnings(ValdrithUiKit)
  endif()
  target_link_libraries(${target} PRIVATE ValdrithUiKit)
endfunction()
