// A model file that talks to the X server itself and pulls in Qt.
#include <QString>
#include <xcb/xcb.h>
