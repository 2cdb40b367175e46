#pragma once

#include "CorvaleCore/history/PreviewBitmap.h"
#include "CorvaleCore/history/PreviewImaging.h"
#include "CorvaleCore/model/HistoryRecord.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/MemoryCache.h"
#include "CorvaleCore/runtime/TaskRunner.h"
#include "CorvaleCore/runtime/Uuid.h"
#include "CorvaleCore/storage/HistoryRepository.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvale {

/// Makes and keeps the small pictures shown beside file and image entries: a file entry shows the
/// desktop's icon of its first file, an image entry a thumbnail of its image data, which the `source`
/// supplies. Pictures are made on the worker queue ".previews" and kept in a memory cache of at most
/// `PreviewDefaults::cacheCountLimit` pictures and `PreviewDefaults::cacheCostLimit` of cost, each
/// charged `PreviewDefaults::maximumImageCost`. Only entries that the history still holds (`retainOnly`)
/// get a picture; concurrent requests for one entry share one piece of work, and a failed attempt is
/// not remembered.
///
/// Belongs to the main thread: every call, every completion and the source's answers run there; the
/// worker queue only makes pictures and hands them back through the main queue.
class HistoryPreviewCache final : public std::enable_shared_from_this<HistoryPreviewCache> {
public:
    /// A picture, shared: the cache and every request that asked for it hold the same one.
    using Picture = std::shared_ptr<const HistoryPreview>;
    using Completion = std::function<void(Picture)>;
    /// Answers, once and on the main thread, where the image entry with the given id finds its image
    /// data; nothing when it has none. May never answer (its owner is gone).
    using SourceAnswer = std::function<void(std::optional<HistoryPreviewSource>)>;
    using Source = std::function<void(const Uuid& id, SourceAnswer answer)>;

    /// A cache that decodes and finds icons through `imaging` on a worker queue (".previews") made by
    /// `runners`, and asks `source` for image data; no entry is live yet.
    [[nodiscard]] static std::shared_ptr<HistoryPreviewCache> make(std::shared_ptr<MainQueue> mainQueue,
                                                                   std::shared_ptr<PreviewImaging> imaging,
                                                                   Source source,
                                                                   const TaskRunnerFactory& runners = serialQueues());

    /// Answers the requests still waiting with nothing.
    ~HistoryPreviewCache();
    HistoryPreviewCache(const HistoryPreviewCache&) = delete;
    HistoryPreviewCache& operator=(const HistoryPreviewCache&) = delete;

    /// The cached picture of the entry, or nothing; makes nothing.
    [[nodiscard]] Picture image(const Uuid& id) const;

    /// Calls `completion` exactly once, on the main thread, with the entry's picture or nothing:
    /// nothing at once for an entry that is not live or shows no picture (text, other), the cached
    /// picture at once, otherwise once the picture is made. Completions for one entry are called in
    /// the order of their requests.
    void request(const HistoryEntry& entry, Completion completion);

    /// Makes `ids` the live entries: the pictures of the others are dropped and their waiting
    /// requests answered with nothing, and a picture still being made for one of them is not kept.
    void retainOnly(const std::unordered_set<Uuid>& ids);

private:
    HistoryPreviewCache(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<PreviewImaging> imaging, Source source,
                        const TaskRunnerFactory& runners);

    /// Draws the bitmap of a picture on the worker queue.
    using BitmapMaker = std::function<std::optional<PreviewBitmap>(PreviewImaging& imaging)>;

    /// Makes the picture of `id` from `makeBitmap` on the worker queue, then finishes on the main queue.
    void makePicture(const Uuid& id, BitmapMaker makeBitmap);
    void finish(const Uuid& id, std::optional<HistoryPreview> preview);
    /// Calls every completion waiting for `id` with `picture`, after removing them.
    void answerPending(const Uuid& id, const Picture& picture);

    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<PreviewImaging> imaging_;
    const Source source_;
    mutable MemoryCache<Uuid, Picture> cache_;
    std::unordered_set<Uuid> live_;
    std::unordered_map<Uuid, std::vector<Completion>> pending_;
    std::unique_ptr<TaskRunner> worker_;  // last, so it ends before the state it hands pictures back to
};

}  // namespace corvale
