// Kept apart from the tests: Xlib's macros clash with the framework's names.
#include <X11/Xlib.h>

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// A bare X server has no window manager, and Xlib's default handler exits on the errors that brings
// (BadAtom when a window is put on the desktop); tests that show a window only need them ignored.
void tolerateXErrors()
{
    XSetErrorHandler(ignoreXError);
}
