// Tests wire layers together and may include any of them and XCB.
#include <xcb/xcb.h>
#include "CorvaleCore/capture/ClipboardMonitor.h"
