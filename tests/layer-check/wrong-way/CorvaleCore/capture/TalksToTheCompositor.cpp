// A capture file that talks to the Wayland compositor itself instead of through the platform.
#include <wayland-client.h>
#include "ext-data-control-v1-client-protocol.h"
