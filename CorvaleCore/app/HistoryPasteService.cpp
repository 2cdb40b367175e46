/*
 * Lets the restore controller use a `PasteService` through the `HistoryPasteService` interface.
 * Each override hands its arguments straight on, so results, completions and their timing are
 * those of the wrapped service.
 */
#include "CorvaleCore/app/HistoryPasteService.h"

namespace corvale {

namespace {

class ClipboardPasteService final : public HistoryPasteService {
public:
    explicit ClipboardPasteService(std::shared_ptr<PasteService> service) : service_(std::move(service)) {}

    void copyToPasteboard(const ClipboardItem& item, PasteService::CopyCompletion completion) override {
        service_->copyToPasteboard(item, std::move(completion));
    }
    void paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target,
               PasteService::Validity isStillValid, std::function<void(std::int64_t changeCount)> written,
               PasteService::Completion completion) override {
        service_->paste(item, std::move(target), std::move(isStillValid), std::move(written), std::move(completion));
    }
    [[nodiscard]] std::optional<std::int64_t> publicationVersion(const std::optional<std::string>& token) override {
        return service_->publicationVersion(token);
    }
    void cancelPendingPaste() override { service_->cancelPendingPaste(); }

private:
    // Shared ownership keeps the service alive as long as this object. The overrides use the
    // pointer without a check, so `historyPasteService` needs a service that is not null.
    const std::shared_ptr<PasteService> service_;
};

}  // namespace

std::shared_ptr<HistoryPasteService> historyPasteService(std::shared_ptr<PasteService> service) {
    return std::make_shared<ClipboardPasteService>(std::move(service));
}

}  // namespace corvale
