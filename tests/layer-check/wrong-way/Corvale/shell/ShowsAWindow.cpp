// The application may use Qt, but reaches X11 only through the core's factories.
#include <QWidget>
#include <xcb/xcb.h>
