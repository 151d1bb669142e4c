// Windows build only: libjpeg-turbo skips its own `boolean` typedef when <rpcndr.h> has declared one
// globally, but JUCE includes jpeglib.h inside its own namespace, where the library's declarations then need
// the name.
#pragma once

#pragma GCC system_header
#include_next <jpeglib.h>

#if defined(__cplusplus) && defined(__RPCNDR_H__)
typedef ::boolean boolean;
#endif
