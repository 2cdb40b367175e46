#include "CorvaleCore/platform/PasteboardRegistry.h"

#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/FilePasteboard.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"
#include "CorvaleCore/platform/wayland/WaylandPasteboard.h"
#include "CorvaleCore/platform/x11/X11Pasteboard.h"
#include "CorvaleCore/runtime/Localization.h"

#include <map>
#include <mutex>

namespace corvale {

namespace {

constexpr LocalizedText unknownPasteboardNameText{"PasteboardRegistryIntl", "unknownPasteboardName",
                                                  "There is no pasteboard called \u201c%1$s\u201d.",
                                                  "PasteboardRegistry: unknownPasteboardName. Arguments: name."};
const LocalizedTextTable table{&unknownPasteboardNameText};

constexpr std::string_view clipboardSelection = "CLIPBOARD";
constexpr std::string_view primarySelection = "PRIMARY";

// Entries are never removed, so a pasteboard once opened stays alive until the process tears down
// its statics.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Pasteboard>, std::less<>> pasteboards;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

Error invalidName(std::string_view name) {
    return corvaleError(ErrorDomain::pasteboard, localized(unknownPasteboardNameText, {std::string(name)}));
}

/// One key per pasteboard: "file:/tmp/a/" and "file:/tmp/./a" name the same folder.
std::string canonicalName(std::string_view name) {
    if (!name.starts_with(FilePasteboard::namePrefix)) return std::string(name);
    // Works on the text of the path alone, without touching the disk, so two names that meet
    // through a symbolic link remain two pasteboards.
    std::string folder = std::filesystem::path(name.substr(FilePasteboard::namePrefix.size())).lexically_normal();
    // Normalizing keeps a trailing slash: "/tmp/./a/" becomes "/tmp/a/" and then "/tmp/a". The
    // size check keeps the root folder "/" from becoming empty.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return std::string(FilePasteboard::namePrefix) + folder;
}

Result<std::shared_ptr<Pasteboard>> createPasteboard(std::string_view name, std::int64_t startingChangeCount) {
    if (name.starts_with(memoryPasteboardPrefix)) return std::make_shared<MemoryPasteboard>(std::string(name));
    if (name.starts_with(FilePasteboard::namePrefix)) {
        auto opened = FilePasteboard::open(std::filesystem::path(name.substr(FilePasteboard::namePrefix.size())));
        if (!opened) return fail(opened.error());
        return std::shared_ptr<Pasteboard>(*std::move(opened));
    }
    if ((name == clipboardSelection || name == primarySelection) &&
        clipboardBackend().backend == ClipboardBackend::wayland) {
        auto opened = wayland::WaylandPasteboard::open(name, startingChangeCount);
        if (!opened) return fail(opened.error());
        return std::shared_ptr<Pasteboard>(*std::move(opened));
    }
    if (name == clipboardSelection || name == primarySelection) {
        auto opened = x11::X11Pasteboard::open(name, startingChangeCount);
        if (!opened) return fail(opened.error());
        return std::shared_ptr<Pasteboard>(*std::move(opened));
    }
    return fail(invalidName(name));
}

}  // namespace

// Judges the form of the name only, so a true answer does not promise that opening succeeds. A
// file name needs an absolute path, which keeps its meaning independent of the working directory.
bool isPasteboardName(std::string_view name) {
    if (name == clipboardSelection || name == primarySelection) return true;
    if (name.starts_with(memoryPasteboardPrefix)) return true;
    if (name.starts_with(FilePasteboard::namePrefix)) {
        return std::filesystem::path(name.substr(FilePasteboard::namePrefix.size())).is_absolute();
    }
    return false;
}

Result<std::shared_ptr<Pasteboard>> openPasteboard(std::string_view name) { return openPasteboard(name, 0); }

Result<std::shared_ptr<Pasteboard>> openPasteboard(std::string_view name, std::int64_t startingChangeCount) {
    if (!isPasteboardName(name)) return fail(invalidName(name));
    const std::string key = canonicalName(name);
    Registry& shared = registry();
    // Held while the pasteboard is created, so two threads that open one name at once cannot make
    // two objects. A slow opening therefore delays every other one.
    std::lock_guard lock(shared.mutex);
    // A pasteboard that is already open keeps its own count; the starting count passed here then
    // has no effect.
    if (const auto found = shared.pasteboards.find(key); found != shared.pasteboards.end()) return found->second;
    auto created = createPasteboard(key, startingChangeCount);
    // A failure is not stored, so the next call with this name tries again.
    if (!created) return fail(created.error());
    shared.pasteboards.emplace(key, *created);
    return *created;
}

}  // namespace corvale
