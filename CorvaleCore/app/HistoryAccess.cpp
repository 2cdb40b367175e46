/*
 * Answers requests to read and change the clipboard history, and turns what cannot be done into
 * localized errors. Requests that need the entries pass through `whenLoaded`, which holds them
 * back until the history has been read, while arguments that can be judged without it are refused
 * at once. The work itself goes to the collaborators in `parts_`, and results come back through
 * completions, which may run before the call returns. Adding data takes a path of its own:
 * descriptors are read one after the other, then written to the pasteboard in one go.
 */
#include "CorvaleCore/app/HistoryAccess.h"

#include "CorvaleCore/platform/PasteboardMimeTypes.h"
#include "CorvaleCore/platform/UriList.h"
#include "CorvaleCore/runtime/DescriptorReading.h"
#include "CorvaleCore/runtime/Localization.h"
#include "CorvaleCore/runtime/Utf8.h"
#include "CorvaleCore/runtime/WeakCallback.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace corvale {

namespace {

constexpr std::string_view tableName = "HistoryAccessIntl";
constexpr LocalizedText unknownEntryText{tableName, "unknownEntry", "The history holds no entry with the id %s.",
                                         "HistoryAccess: unknownEntry. Arguments: id."};
// Used when an entry lacks the type asked for. The next text is for a type that `add` cannot
// accept at all; both are reported under the same error, `unknownType`.
constexpr LocalizedText unknownTypeText{tableName, "unknownType", "The entry has no data of the type %s.",
                                        "HistoryAccess: unknownType. Arguments: type."};
constexpr LocalizedText notATypeText{tableName, "notAType", "%s is not a type of data, such as text/plain.",
                                     "HistoryAccess: notAType. Arguments: type."};
constexpr LocalizedText noTypeText{tableName, "noType", "No data was given to put on the clipboard.",
                                   "HistoryAccess: noType."};
constexpr LocalizedText typeTwiceText{tableName, "typeTwice", "The type %s was given twice.",
                                      "HistoryAccess: typeTwice. Arguments: type."};
constexpr LocalizedText notUtf8Text{tableName, "notUtf8", "The data given as %s is not UTF-8 text.",
                                    "HistoryAccess: notUtf8. Arguments: type."};
constexpr LocalizedText emptyDataText{tableName, "emptyData",
                                      "There is nothing to put on the clipboard: the data is empty.",
                                      "HistoryAccess: emptyData."};
// The limit is passed as a string made with `std::to_string` to fit `%s`, whereas `badPageText`
// below takes an integer for its `%d`. The placeholder and the argument have to be changed
// together.
constexpr LocalizedText tooLargeText{tableName, "tooLarge",
                                     "The data is larger than the history keeps of one copy (%s bytes).",
                                     "HistoryAccess: tooLarge. Arguments: the limit in bytes."};
constexpr LocalizedText badPageText{tableName, "badPage", "A page holds from 1 to %d entries.",
                                    "HistoryAccess: badPage. Arguments: the largest page."};
constexpr LocalizedText emptySearchText{tableName, "emptySearch", "There is no text to search for.",
                                        "HistoryAccess: emptySearch."};
constexpr LocalizedText pasteOffText{
    tableName, "pasteOff",
    "Corvale pastes only when immediate paste is switched on in the preferences (General, Paste).",
    "HistoryAccess: pasteOff. Name the preferences as the General page shows them."};
constexpr LocalizedText noRestoringText{
    tableName, "noRestoring", "Corvale cannot put entries back on the clipboard here.", "HistoryAccess: noRestoring."};
constexpr LocalizedText noMenuText{tableName, "noMenu", "Corvale has no tray menus here to open.",
                                   "HistoryAccess: noMenu."};
constexpr LocalizedText noWindowsText{tableName, "noWindows", "Corvale cannot open its windows here.",
                                      "HistoryAccess: noWindows."};
constexpr LocalizedText notSavedText{tableName, "notSaved",
                                     "The entries were removed, but the history could not be saved completely.",
                                     "HistoryAccess: notSaved."};
constexpr LocalizedText writeFailedText{tableName, "writeFailed", "The clipboard did not take the data.",
                                        "HistoryAccess: writeFailed."};
constexpr LocalizedText readFailedText{tableName, "readFailed", "read the data to put on the clipboard",
                                       "HistoryAccess: readFailed. What failed, in front of the system's reason."};
// Holds the address of each text above, seventeen in all, so a text that is added or removed there
// has to be added or removed here too.
const LocalizedTextTable table{&unknownEntryText, &unknownTypeText, &notATypeText, &noTypeText,    &typeTwiceText,
                               &notUtf8Text,      &emptyDataText,   &tooLargeText, &badPageText,   &emptySearchText,
                               &pasteOffText,     &noRestoringText, &noMenuText,   &noWindowsText, &notSavedText,
                               &writeFailedText,  &readFailedText};

// For requests turned down under one of the `HistoryAccessErrors` domains. Failures that come
// after a request was accepted, such as a write the clipboard did not take, use "Corvale.Access"
// instead, so a caller can tell the two apart.
Error refusal(std::string_view domain, std::string message) { return corvaleError(domain, std::move(message)); }

/// Markers say something of the contents; they are no data of their own to hand out.
bool isMarker(std::string_view type) {
    // Both `data` and `add` rely on this: a marker is neither handed out, even when asked for by
    // its exact name, nor taken in.
    return type == ClipboardItem::originPasteboardType || ClipboardItem::isSensitivePasteboardType(type);
}

/// The stored type that `type` names: a stored type the entry has, or a MIME type's stored type.
std::optional<std::string> storedTypeNamed(const std::string& type, const ClipboardItem& item) {
    // The literal name goes first, so a stored type that the entry really has is never sent
    // through the MIME mapping.
    for (const ClipboardItem::Content& content : item.pasteboardItems()) {
        if (content.data(type)) return type;
    }
    // The mapped type may be one the entry does not have, and the result is empty if `type` maps
    // to nothing. The caller still has to look for the data.
    return pasteboardTypeOfMimeType(type);
}

}  // namespace

// The object is made in two steps because the subscription needs a weak pointer to it, and that
// exists only once a `shared_ptr` owns the object. The constructor alone would leave requests made
// during loading waiting for good.
std::shared_ptr<HistoryAccess> HistoryAccess::make(Parts parts) {
    std::shared_ptr<HistoryAccess> access(new HistoryAccess(std::move(parts)));
    access->loading_ = access->parts_.history->isLoading().subscribe(
        weakCallback(std::weak_ptr(access), [](HistoryAccess& self, bool loading) {
            if (loading) return;
            // The list is swapped for an empty one before the work runs, in the order it was
            // queued. Work that calls `whenLoaded` again then appends to the new list and cannot
            // invalidate the one being walked.
            for (auto& work : std::exchange(self.waitingForLoad_, {}))
                work();
        }));
    return access;
}

HistoryAccess::HistoryAccess(Parts parts) : parts_(std::move(parts)) {}

TaskRunner& HistoryAccess::transfers() {
    // Made with the first data to add: most sessions never add any.
    if (!transfers_) transfers_ = parts_.runners(".transfers");
    return *transfers_;
}

// Runs `work` at once, inside the caller's own call, when the history is loaded, and otherwise
// queues it. Work must therefore own what it needs, which is why the callers capture ids, texts
// and completions by value.
void HistoryAccess::whenLoaded(std::function<void()> work) {
    if (!parts_.history->isLoading().value()) {
        work();
        return;
    }
    waitingForLoad_.push_back(std::move(work));
}

// Gives a copy of the entry, so the result stays valid when the history changes. Text that is no
// UUID and a UUID that no entry has end in the same error. Call it from within `whenLoaded`:
// before that, an existing id could be taken for an unknown one.
Result<HistoryEntry> HistoryAccess::entryNamed(const std::string& id) const {
    if (const std::optional<Uuid> uuid = Uuid::parse(id)) {
        const std::vector<HistoryEntry>& entries = parts_.history->items().value();
        const auto found = std::ranges::find(entries, *uuid, &HistoryEntry::id);
        if (found != entries.end()) return *found;
    }
    return fail(refusal(HistoryAccessErrors::unknownEntry, localized(unknownEntryText, {id})));
}

// MARK: Reading

void HistoryAccess::list(std::size_t offset, std::size_t limit, Completion<Page> completion) {
    // Checked before waiting for the history, so a bad limit is answered even while it loads. The
    // offset needs no check: one past the end gives an empty page.
    if (limit == 0 || limit > HistoryAccessDefaults::largestPage) {
        completion(
            fail(refusal(HistoryAccessErrors::invalidArgument,
                         localized(badPageText, {static_cast<std::int64_t>(HistoryAccessDefaults::largestPage)}))));
        return;
    }
    whenLoaded(weakCallback(weak_from_this(), [offset, limit, completion](HistoryAccess& self) {
        const std::vector<HistoryEntry>& entries = self.parts_.history->items().value();
        // `total` counts the whole history, not the page. With 10 entries, offset 8 and limit 5,
        // the page holds the entries at 8 and 9 and `total` is 10, from which the caller knows
        // that it has reached the end.
        Page page{.entries = {}, .total = entries.size()};
        for (std::size_t index = offset; index < entries.size() && page.entries.size() < limit; ++index)
            page.entries.push_back(listedEntry(entries[index]));
        completion(std::move(page));
    }));
}

// Builds the whole listing as one string, either a line for each entry or a single JSON document.
// Unlike `list`, it has no largest size, and a limit of 0 is no error but gives no entries.
void HistoryAccess::listing(std::optional<std::size_t> limit, ListingFormat format,
                            Completion<std::string> completion) {
    whenLoaded(weakCallback(weak_from_this(), [limit, format, completion](HistoryAccess& self) {
        const std::vector<HistoryEntry>& entries = self.parts_.history->items().value();
        // No limit means the full history, and a limit above its size is cut down: 3 entries with
        // a limit of 5 give 3. Entries are taken from the front.
        const std::size_t count = std::min(entries.size(), limit.value_or(entries.size()));
        if (format == ListingFormat::lines) {
            std::string text;
            for (std::size_t index = 0; index < count; ++index)
                text += listLine(listedEntry(entries[index]));
            return completion(std::move(text));
        }
        std::vector<ListedEntry> listed;
        listed.reserve(count);
        for (std::size_t index = 0; index < count; ++index)
            listed.push_back(listedEntry(entries[index]));
        completion(listJson(listed));
    }));
}

// Finds the entry, has its contents resolved, settles on one stored type and collects the bytes of
// that type. An empty `type` leaves the choice to this method.
void HistoryAccess::data(const std::string& id, const std::string& type, Completion<Data> completion) {
    whenLoaded(weakCallback(weak_from_this(), [id, type, completion](HistoryAccess& self) {
        const Result<HistoryEntry> entry = self.entryNamed(id);
        if (!entry) return completion(fail(entry.error()));
        // The callback holds the type and the completion but not the object, so it can answer even
        // if the object is gone by the time the contents arrive.
        self.parts_.items->resolve(entry->id, false, [type, completion](Result<ClipboardItem> item) {
            if (!item) return completion(fail(item.error()));
            std::optional<std::string> stored;
            // Without a type asked for, UTF-8 text wins wherever it stands among the items.
            // Otherwise the first representation that is no marker is taken. `!stored` keeps the
            // first match, as the loops run on to their end.
            if (type.empty()) {
                // Stored text is UTF-8: its presence is enough, its bytes need no second look.
                for (const ClipboardItem::Content& content : item->pasteboardItems()) {
                    if (!stored && content.data(ClipboardItem::utf8TextType)) stored = ClipboardItem::utf8TextType;
                }
                for (const ClipboardItem::Content& content : item->pasteboardItems()) {
                    for (const auto& representation : content.representations) {
                        if (!stored && !isMarker(representation.type)) stored = representation.type;
                    }
                }
            } else {
                stored = storedTypeNamed(type, *item);
            }
            // The type is answered under its shown name, which can differ from the one the caller
            // used.
            Data data{.type = stored ? shownTypeName(*stored) : type, .bytes = {}};
            // Kept apart from the bytes, because a representation that exists but is empty is a
            // valid answer and not a missing type.
            bool found = false;
            for (const ClipboardItem::Content& content : item->pasteboardItems()) {
                // A marker is treated like a type the entry lacks, so asking for one by name ends
                // in `unknownType`.
                const Bytes* bytes = stored && !isMarker(*stored) ? content.data(*stored) : nullptr;
                if (!bytes) continue;
                // Several files make one list, as the clipboard serves them.
                if (found && *stored != fileURLPasteboardType) break;
                data.bytes.insert(data.bytes.end(), bytes->begin(), bytes->end());
                // Each file ends with CR LF, the last one too: two files A and B give
                // "A\r\nB\r\n". For other types the first item that has the type supplies all the
                // bytes.
                if (*stored == fileURLPasteboardType) data.bytes.insert(data.bytes.end(), {'\r', '\n'});
                found = true;
            }
            if (!found) {
                // With no type asked for there is no name to put in the message, so "?" stands in.
                // This happens when the entry has nothing but markers.
                completion(fail(refusal(HistoryAccessErrors::unknownType,
                                        localized(unknownTypeText, {type.empty() ? std::string("?") : type}))));
                return;
            }
            completion(std::move(data));
        });
    }));
}

void HistoryAccess::search(const std::string& text, std::shared_ptr<CancellationFlag> cancellation,
                           Completion<std::vector<ListedEntry>> completion) {
    // Only a text of no length is refused here; blanks alone go on to the search.
    if (text.empty()) {
        completion(fail(refusal(HistoryAccessErrors::invalidArgument, localized(emptySearchText))));
        return;
    }
    whenLoaded(weakCallback(weak_from_this(), [text, cancellation, completion](HistoryAccess& self) {
        self.parts_.commands->searchText(
            text, cancellation,
            weakCallback(self.weak_from_this(), [completion](HistoryAccess& self, std::set<Uuid> found) {
                // The search gives a set of ids, whose order says nothing about the history.
                // Walking the history puts the matches in its order, and since it is read anew
                // here, an entry removed during the search drops out.
                std::vector<ListedEntry> entries;
                for (const HistoryEntry& entry : self.parts_.history->items().value()) {
                    if (found.contains(entry.id)) entries.push_back(listedEntry(entry));
                }
                completion(std::move(entries));
            }));
    }));
}

// MARK: Acting

void HistoryAccess::restore(const std::string& id, bool paste, Completion<void> completion) {
    // Both checks come before the wait for the history, so a request that cannot succeed is
    // answered at once.
    if (!parts_.restorer) {
        completion(fail(refusal(HistoryAccessErrors::notAvailable, localized(noRestoringText))));
        return;
    }
    // The setting matters for pasting alone; putting an entry back without pasting works whatever
    // its value.
    if (paste && !parts_.settings->immediatelyPasteFromGlobalMenu().value()) {
        completion(fail(refusal(HistoryAccessErrors::notAvailable, localized(pasteOffText))));
        return;
    }
    whenLoaded(weakCallback(weak_from_this(), [id, paste, completion](HistoryAccess& self) {
        const Result<HistoryEntry> entry = self.entryNamed(id);
        if (!entry) return completion(fail(entry.error()));
        // From here on the restorer owns the answer: it receives the completion, and nothing more
        // is reported by this method.
        self.parts_.restorer->restoreOnRequest(*entry, paste, completion);
    }));
}

// Checks the whole request before the first byte is read, so one bad type refuses all of it and
// leaves the clipboard as it was. It does not wait for the history to load, because the data goes
// to the pasteboard and not into the history directly.
void HistoryAccess::add(std::vector<std::pair<std::string, FileDescriptor>> representations,
                        Completion<void> completion) {
    if (representations.empty()) {
        completion(fail(refusal(HistoryAccessErrors::invalidArgument, localized(noTypeText))));
        return;
    }
    std::set<std::string> seen;
    for (auto& [type, descriptor] : representations) {
        const std::optional<std::string> stored = pasteboardTypeOfMimeType(type);
        if (!stored || isMarker(*stored)) {
            completion(fail(refusal(HistoryAccessErrors::unknownType, localized(notATypeText, {type}))));
            return;
        }
        // Duplicates are judged by stored type, so two different MIME names that map to the same
        // stored type also count as given twice. `writeAddition` relies on there being one
        // representation for each stored type.
        if (!seen.insert(*stored).second) {
            completion(fail(refusal(HistoryAccessErrors::invalidArgument, localized(typeTwiceText, {type}))));
            return;
        }
    }
    continueAddition(std::make_shared<Addition>(Addition{std::move(representations), {}, std::move(completion)}));
}

// Reads the next source and calls itself again from the callback until there are as many results
// as sources. The size of `read` is both the progress and the index of the next source, so exactly
// one result has to be appended for each source. The shared `Addition` carries the state from one
// read to the next.
void HistoryAccess::continueAddition(const std::shared_ptr<Addition>& addition) {
    if (addition->read.size() == addition->sources.size()) {
        writeAddition(*addition);
        return;
    }
    // A negative size is raised to 0 before the cast, as it would otherwise wrap to a huge
    // unsigned limit. The setting is read again for each source.
    const auto limit = static_cast<std::size_t>(
        std::max<std::int64_t>(0, SettingsStore::storageBytes(parts_.settings->maxHistoryStorageMB().value())));
    // The limit applies to all representations together, so what was read so far is taken off what
    // the next read may bring.
    std::size_t taken = 0;
    for (const auto& representation : addition->read)
        taken += representation.data.size();
    auto& [type, descriptor] = addition->sources[addition->read.size()];
    // `min` keeps the subtraction from wrapping if the setting was lowered between two reads. With
    // a limit of 100 bytes and 30 taken, 70 remain; if the limit falls to 20, the rest is 0. The
    // descriptor is moved out, so each source can be read just once.
    readToEnd(
        transfers(), *parts_.mainQueue, std::move(descriptor), limit - std::min(limit, taken),
        HistoryAccessDefaults::dataIdleLimit, localized(readFailedText),
        weakCallback(weak_from_this(), [addition, type, limit](HistoryAccess& self, Result<Bytes> bytes) {
            const Completion<void>& completion = addition->completion;
            // `EFBIG` is taken to mean that the read went past its allowance. The message names
            // the limit for the whole addition, not the smaller rest this source was given.
            if (!bytes && bytes.error().code == EFBIG) {
                return completion(
                    fail(refusal(HistoryAccessErrors::tooLarge, localized(tooLargeText, {std::to_string(limit)}))));
            }
            if (!bytes) return completion(fail(bytes.error()));
            // Can be dereferenced unchecked, because `add` has already refused types without a
            // stored type.
            const std::string stored = *pasteboardTypeOfMimeType(type);
            // `data` hands out stored text without checking it again and counts on this test.
            // Other types are taken as they are.
            if (stored == ClipboardItem::utf8TextType && !isValidUtf8(stringOf(*bytes))) {
                return completion(fail(refusal(HistoryAccessErrors::invalidArgument, localized(notUtf8Text, {type}))));
            }
            addition->read.push_back({stored, *std::move(bytes)});
            // Must follow the append: the size of `read` decides which source comes next, or that
            // the write can begin.
            self.continueAddition(addition);
        }));
}

// Turns the collected representations into pasteboard items and writes them together. It moves the
// data out of `addition.read`, so it can run once for each addition.
void HistoryAccess::writeAddition(Addition& addition) {
    // Refused only if each representation is empty; an empty one beside others with data is let
    // through.
    const bool empty = std::ranges::all_of(addition.read, [](const auto& read) { return read.data.empty(); });
    if (empty) return addition.completion(fail(refusal(HistoryAccessErrors::empty, localized(emptyDataText))));
    // The first item holds every representation; each further file of a list is an item of its own.
    std::vector<NewPasteboardItem> items(1);
    for (auto& representation : addition.read) {
        if (representation.type != fileURLPasteboardType) {
            (void)items.front().setData(std::move(representation.data), representation.type);
            continue;
        }
        const std::vector<std::string> uris = parseUriList(representation.data);
        // The first file goes into the item that exists already, and each further one opens a new
        // item. Text with a list of three files gives three items, the first with the text and the
        // first file. As a file list occurs at most once in an addition, `back()` is still the
        // first item at index 0.
        for (std::size_t index = 0; index < uris.size(); ++index) {
            if (index > 0) items.emplace_back();
            (void)items.back().setData(bytesOf(uris[index]), fileURLPasteboardType);
        }
    }
    parts_.pasteboard->writeObjects(std::move(items), [mainQueue = parts_.mainQueue, completion = addition.completion](
                                                          std::optional<std::int64_t> changeCount) {
        // The answer is passed on through the main queue rather than given straight from the
        // pasteboard's callback. The lambda holds the queue and the completion instead of the
        // object, so the answer does not depend on the object still being there. No change count
        // means that the write failed.
        mainQueue->post([changeCount, completion] {
            if (changeCount) return completion({});
            completion(fail(corvaleError("Corvale.Access", localized(writeFailedText))));
        });
    });
}

// Looks up all ids before removing anything, so a single unknown id refuses the request and leaves
// the history untouched. An id given twice is removed once, since the ids are gathered in a set.
// No ids at all is a success.
void HistoryAccess::remove(const std::vector<std::string>& ids, Completion<void> completion) {
    if (ids.empty()) {
        completion({});
        return;
    }
    whenLoaded(weakCallback(weak_from_this(), [ids, completion](HistoryAccess& self) {
        std::set<Uuid> named;
        for (const std::string& id : ids) {
            const Result<HistoryEntry> entry = self.entryNamed(id);
            if (!entry) return completion(fail(entry.error()));
            named.insert(entry->id);
        }
        self.removeChecked(std::move(named), completion);
    }));
}

// The ids are gathered when the work runs, not when the call is made, so entries that arrive with
// the loading history are cleared too.
void HistoryAccess::clear(Completion<void> completion) {
    whenLoaded(weakCallback(weak_from_this(), [completion](HistoryAccess& self) {
        std::set<Uuid> all;
        for (const HistoryEntry& entry : self.parts_.history->items().value())
            all.insert(entry.id);
        self.removeChecked(std::move(all), completion);
    }));
}

// The common end of `remove` and `clear`; the ids must be those of existing entries. An empty set,
// as from clearing an empty history, succeeds without bothering the command side.
void HistoryAccess::removeChecked(std::set<Uuid> ids, Completion<void> completion) {
    if (ids.empty()) {
        completion({});
        return;
    }
    parts_.commands->remove(std::move(ids), [completion](bool saved) {
        if (saved) return completion({});
        // The entries are gone from the history even in this case; the error tells that saving was
        // incomplete, not that nothing was removed.
        completion(fail(corvaleError("Corvale.Access", localized(notSavedText))));
    });
}

// MARK: Windows and menus

Result<void> HistoryAccess::showQuickMenu() const {
    if (!parts_.showQuickMenu) return fail(refusal(HistoryAccessErrors::notAvailable, localized(noMenuText)));
    // On a later turn: the menu runs a loop of its own, and the caller is answered before it opens.
    parts_.mainQueue->post(parts_.showQuickMenu);
    return {};
}

Result<void> HistoryAccess::showHistory() const {
    if (!parts_.showHistory) return fail(refusal(HistoryAccessErrors::notAvailable, localized(noWindowsText)));
    // Posted as the quick menu is, so the caller has its answer before the window code runs.
    parts_.mainQueue->post(parts_.showHistory);
    return {};
}

Result<void> HistoryAccess::showPreferences() const {
    // Shares its refusal text with `showHistory`, but is checked on its own: one of the two
    // windows can be available without the other.
    if (!parts_.showPreferences) return fail(refusal(HistoryAccessErrors::notAvailable, localized(noWindowsText)));
    parts_.mainQueue->post(parts_.showPreferences);
    return {};
}

// `changed` gets no entries, so a listener has to ask again, for instance through `list`. The
// caller holds the subscription, and the callback keeps no reference to this object.
Subscription HistoryAccess::observeChanges(std::function<void()> changed) const {
    return parts_.history->items().subscribe(
        changesOnly<std::vector<HistoryEntry>>([changed = std::move(changed)](const auto&) { changed(); }));
}

}  // namespace corvale
