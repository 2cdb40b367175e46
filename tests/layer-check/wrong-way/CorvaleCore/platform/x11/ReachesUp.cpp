// A platform file that reaches up into the capture layer.
#include "CorvaleCore/capture/CaptureDefaults.h"
#include "CorvaleCore/runtime/Result.h"
