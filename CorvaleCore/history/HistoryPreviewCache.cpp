/*
 * Turns requests for an entry's picture into shared work and answers everyone who asked. A request
 * is answered at once from the cache or with nothing, joins the completions already waiting in
 * pending_, or starts work: an icon lookup for files, or a question to source_ followed by a
 * thumbnail for images. The worker draws the bitmap, finish() takes it over on the main queue, and
 * answerPending() calls the waiting completions. live_ is consulted both before work starts and
 * again before a picture is kept.
 */
#include "CorvaleCore/history/HistoryPreviewCache.h"

#include "CorvaleCore/history/PreviewDefaults.h"
#include "CorvaleCore/history/PreviewRasterization.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <utility>
#include <variant>

namespace corvale {

std::shared_ptr<HistoryPreviewCache> HistoryPreviewCache::make(std::shared_ptr<MainQueue> mainQueue,
                                                               std::shared_ptr<PreviewImaging> imaging, Source source,
                                                               const TaskRunnerFactory& runners) {
    // The constructor is private, so std::make_shared cannot reach it; shared ownership is what
    // makes weak_from_this() work.
    return std::shared_ptr<HistoryPreviewCache>(
        new HistoryPreviewCache(std::move(mainQueue), std::move(imaging), std::move(source), runners));
}

HistoryPreviewCache::HistoryPreviewCache(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<PreviewImaging> imaging,
                                         Source source, const TaskRunnerFactory& runners)
    : mainQueue_(std::move(mainQueue)),
      imaging_(std::move(imaging)),
      source_(std::move(source)),
      cache_(PreviewDefaults::cacheCountLimit, PreviewDefaults::cacheCostLimit),
      worker_(runners(".previews")) {}

HistoryPreviewCache::~HistoryPreviewCache() {
    // The map is emptied before completions run, so none of them can change what is being walked.
    auto waiting = std::exchange(pending_, {});
    for (auto& [id, completions] : waiting) {
        for (auto& completion : completions)
            completion(nullptr);
    }
}

HistoryPreviewCache::Picture HistoryPreviewCache::image(const Uuid& id) const {
    return cache_.value(id).value_or(nullptr);
}

void HistoryPreviewCache::request(const HistoryEntry& entry, Completion completion) {
    const Uuid id = entry.id;
    if (!live_.contains(id)) return completion(nullptr);
    if (auto cached = cache_.value(id)) return completion(std::move(*cached));
    if (const auto waiting = pending_.find(id); waiting != pending_.end()) {
        waiting->second.push_back(std::move(completion));
        return;
    }
    // Files are tested before the kind, so a file entry of kind other still gets its icon.
    if (!entry.fileURLs.empty()) {
        pending_[id].push_back(std::move(completion));
        return makePicture(id, [path = entry.fileURLs.front().path()](PreviewImaging& imaging) {
            return imaging.fileIcon(path, PreviewDefaults::finderIconSide);
        });
    }
    if (entry.kind != ClipboardItem::Kind::image) return completion(nullptr);
    // Queued before source_ is called: the source may answer within the call, and finish() must
    // then find the completion.
    pending_[id].push_back(std::move(completion));
    if (!source_) return finish(id, std::nullopt);
    source_(
        id,
        weakCallback(weak_from_this(), [id](HistoryPreviewCache& cache, std::optional<HistoryPreviewSource> source) {
            // retainOnly() has already answered the requests of an entry that left.
            if (!cache.live_.contains(id)) return;
            if (!source) return cache.finish(id, std::nullopt);
            cache.makePicture(id, [content = std::move(source->content)](PreviewImaging& imaging) {
                return std::visit(
                    [&imaging](const auto& data) { return imaging.thumbnail(data, PreviewDefaults::maximumPixelSide); },
                    content);
            });
        }));
}

void HistoryPreviewCache::retainOnly(const std::unordered_set<Uuid>& ids) {
    std::vector<Uuid> removed;
    for (const Uuid& id : live_) {
        if (!ids.contains(id)) removed.push_back(id);
    }
    // Replaced before completions run, so one that asks again for a removed entry gets nothing
    // instead of starting work.
    live_ = ids;
    for (const Uuid& id : removed) {
        cache_.remove(id);
        answerPending(id, nullptr);
    }
}

void HistoryPreviewCache::makePicture(const Uuid& id, BitmapMaker makeBitmap) {
    // The job shares ownership of the imaging and the queue but holds the cache only weakly,
    // locking it on the main queue; the worker itself does not touch the cache's members.
    worker_->async(
        [imaging = imaging_, mainQueue = mainQueue_, owner = weak_from_this(), id, makeBitmap = std::move(makeBitmap)] {
            std::optional<HistoryPreview> preview;
            if (auto bitmap = makeBitmap(*imaging)) preview = rasterizedPreview(*bitmap);
            mainQueue->post([owner, id, preview = std::move(preview)]() mutable {
                if (auto cache = owner.lock()) cache->finish(id, std::move(preview));
            });
        });
}

void HistoryPreviewCache::finish(const Uuid& id, std::optional<HistoryPreview> preview) {
    Picture picture;
    if (preview && live_.contains(id)) {
        picture = std::make_shared<const HistoryPreview>(std::move(*preview));
        cache_.insert(id, picture, PreviewDefaults::maximumImageCost);
    }
    // Reached after a failure too, with an empty picture, so the waiting list is cleared and a
    // later request tries afresh.
    answerPending(id, picture);
}

void HistoryPreviewCache::answerPending(const Uuid& id, const Picture& picture) {
    const auto waiting = pending_.find(id);
    if (waiting == pending_.end()) return;
    // Moved out and erased first: a completion that requests the same entry again then starts a
    // new list rather than growing the one being walked.
    const std::vector<Completion> completions = std::move(waiting->second);
    pending_.erase(waiting);
    for (const Completion& completion : completions)
        completion(picture);
}

}  // namespace corvale
