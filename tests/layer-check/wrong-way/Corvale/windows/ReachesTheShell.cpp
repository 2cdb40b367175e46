// A window that reaches up into the shell that composes it; the shared look is its to use.
#include "Corvale/look/SystemSymbol.h"
#include "Corvale/shell/AppCoordinator.h"
