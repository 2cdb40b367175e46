// A core file that reaches into the tray application.
#include "Corvale/status/MenuController.h"
