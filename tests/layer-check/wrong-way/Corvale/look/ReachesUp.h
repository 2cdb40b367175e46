// The ground floor of the look, reaching up into the tray icon's menus.
#include "Corvale/status/MenuController.h"
