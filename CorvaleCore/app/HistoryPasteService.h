#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/paste/PasteService.h"
#include "CorvaleCore/platform/Workspace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvale {

/// What the restore controller needs of the paste side, with the meanings of `PasteService`. Main
/// thread only.
class HistoryPasteService {
public:
    virtual ~HistoryPasteService() = default;

    virtual void copyToPasteboard(const ClipboardItem& item, PasteService::CopyCompletion completion) = 0;
    virtual void paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target,
                       PasteService::Validity isStillValid, std::function<void(std::int64_t changeCount)> written,
                       PasteService::Completion completion) = 0;
    [[nodiscard]] virtual std::optional<std::int64_t> publicationVersion(const std::optional<std::string>& token) = 0;
    virtual void cancelPendingPaste() = 0;
};

/// The application's paste side: `service` itself.
[[nodiscard]] std::shared_ptr<HistoryPasteService> historyPasteService(std::shared_ptr<PasteService> service);

}  // namespace corvale
