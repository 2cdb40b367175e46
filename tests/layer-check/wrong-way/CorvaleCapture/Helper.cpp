// The helper reaches the storage layer, which a clipboard read never needs.
#include "CorvaleCore/capture/ClipboardCapture.h"
#include "CorvaleCore/storage/HistoryRepository.h"
