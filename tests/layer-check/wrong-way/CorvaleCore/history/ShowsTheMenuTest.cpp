// Not even the core's tests reach into the tray application.
#include "Corvale/windows/SettingsView.h"
