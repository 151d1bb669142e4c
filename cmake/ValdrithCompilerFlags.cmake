# Shared compiler settings.
#
# valdrith_project_warnings(<target>) turns the project's own warnings on (and -Werror where JUCE headers are
# not involved). valdrith_exact_float(<target>) pins the floating-point behaviour the engine's arithmetic is
# defined by: no fast-math, no fused multiply-add (x86-64 uses SSE arithmetic, so no excess precision either).

function(valdrith_project_warnings target)
  cmake_parse_arguments(ARG "WERROR" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion
                                           -Wnon-virtual-dtor -Woverloaded-virtual)
  if(ARG_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(valdrith_exact_float target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()

if(VALDRITH_SANITIZE)
  add_compile_options(-fsanitize=${VALDRITH_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VALDRITH_SANITIZE})
endif()
