// The program's entry point starts the shell.
#include "Corvale/shell/AppDelegate.h"
