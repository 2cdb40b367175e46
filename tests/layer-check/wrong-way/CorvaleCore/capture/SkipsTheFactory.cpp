// A capture file that includes an X11 implementation instead of the platform's factory.
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "CorvaleCore/platform/x11/X11Pasteboard.h"
