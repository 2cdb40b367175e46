#pragma once

#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/Pasteboard.h"
#include "CorvaleCore/platform/VirtualKeyboard.h"
#include "CorvaleCore/platform/Workspace.h"
#include "CorvaleCore/runtime/MainQueue.h"
#include "CorvaleCore/runtime/Result.h"
#include "CorvaleCore/runtime/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvale {

/// Puts history items back on the clipboard and pastes them into the application that should get
/// them. Every write carries Corvale's origin marker with a token, and the service remembers its
/// last write (its publication), so the history side can tell the clipboard still holds exactly what
/// the service wrote and need not capture it again. A write goes to the pasteboard without waiting
/// for it and completes later. A paste writes the item, brings the target to the front, waits until
/// it is in front and the user has let go of every modifier, and then posts the paste keystroke
/// (`KeySimulator`). A held modifier only delays the keystroke; a target that loses the front once
/// it had it, a clipboard changed meanwhile, or a request no longer valid end the paste. A paste
/// waits `PasteDefaults::destinationAttempts` checks `PasteDefaults::destinationRetryInterval` apart
/// at most (about 2 s).
///
/// Belongs to the main thread: every call is made there, and write completions, the destination
/// checks and every completion run on the main queue. A newer write or paste, or
/// `cancelPendingPaste`, supersedes a paste by its request identity, also while its write is under
/// way: it then does nothing more and its completion is never called. Everything scheduled holds the
/// service weakly.
class PasteService final : public std::enable_shared_from_this<PasteService> {
public:
    /// The outcome of a paste.
    enum class PasteResult {
        /// The paste keystroke was posted to the target.
        sent,
        /// The process may not post keyboard events.
        accessibilityRequired,
        /// No usable target: none given, it quit, it is this application, or it refused activation.
        targetUnavailable,
        /// The request became invalid, the clipboard changed, the target lost the front, or it did
        /// not come to the front with the modifiers released in time.
        interrupted,
        /// The keyboard events could not be made or the paste key could not be found.
        eventCreationFailed,
        /// The item could not be written to the clipboard.
        restoreFailed,
    };

    /// The service's last successful write: its origin token and the clipboard's change count right
    /// after it.
    struct Publication {
        std::string token;
        std::int64_t version = 0;

        bool operator==(const Publication&) const = default;
    };

    using Completion = std::function<void(PasteResult result)>;
    /// The change count that the write made when the item is on the clipboard; nothing when not.
    using CopyCompletion = std::function<void(std::optional<std::int64_t> changeCount)>;
    using Validity = std::function<bool()>;

    /// The application's service: writes the pasteboard called `pasteboardName` ("CLIPBOARD"), pastes
    /// through the keyboard of the display, and reads the front application from `workspace`. Fails
    /// when the pasteboard or the keyboard cannot be opened.
    [[nodiscard]] static Result<std::shared_ptr<PasteService>> make(std::shared_ptr<MainQueue> mainQueue,
                                                                    std::string_view pasteboardName,
                                                                    std::shared_ptr<Workspace> workspace);

    /// A service on the given pasteboard, workspace and keyboard, with no pending paste and no
    /// publication.
    [[nodiscard]] static std::shared_ptr<PasteService> make(std::shared_ptr<MainQueue> mainQueue,
                                                            std::shared_ptr<Pasteboard> pasteboard,
                                                            std::shared_ptr<Workspace> workspace,
                                                            std::shared_ptr<VirtualKeyboard> keyboard);

    PasteService(const PasteService&) = delete;
    PasteService& operator=(const PasteService&) = delete;

    /// Writes `item` to the clipboard, abandoning any paste still waiting. Every pasteboard item gets
    /// the origin marker with the item's own token when it carries one (so a capture of an earlier
    /// write keeps its token), else a new one; a sensitive item gets the concealed marker where it
    /// lacks one, which the X11 clipboard offers as the password-manager hint. `completion`, when
    /// given, is called once on the main queue: with the write's change count once the item is on
    /// the clipboard (the publication then names it); with nothing, the clipboard untouched, for an
    /// item without pasteboard items, and for one with a pasteboard item that has no
    /// representation, has a type twice or holds only sensitive markers, and when the pasteboard
    /// refuses the write.
    void copyToPasteboard(const ClipboardItem& item, CopyCompletion completion);

    /// Writes `item` and pastes it into `target`. `isStillValid` is asked before the write and at
    /// every later step. `written`, when given, is called on the main queue once the write put the
    /// item on the clipboard, with the write's change count, before the paste goes on. `completion`,
    /// when given, is called at most once, on the main queue. Neither is called once the paste is
    /// superseded.
    void paste(const ClipboardItem& item, std::shared_ptr<RunningApplication> target, Validity isStillValid,
               std::function<void(std::int64_t changeCount)> written, Completion completion);

    /// The version of the publication when it exists, `token` is its token, and the clipboard's
    /// change count still equals that version; nothing otherwise.
    [[nodiscard]] std::optional<std::int64_t> publicationVersion(const std::optional<std::string>& token);

    /// Abandons the paste waiting for its destination, if any; its completion is never called.
    void cancelPendingPaste();

    [[nodiscard]] const std::optional<Uuid>& pendingPaste() const { return pendingPaste_; }
    [[nodiscard]] const std::optional<Publication>& publication() const { return publication_; }
    [[nodiscard]] const std::shared_ptr<Pasteboard>& pasteboard() const { return pasteboard_; }

private:
    /// A paste waiting for its target to be in front with the modifiers released.
    struct Destination {
        std::shared_ptr<RunningApplication> target;
        Uuid request;
        std::int64_t changeCount = 0;
        int attempts = 0;
        bool hasBeenActive = false;
        Validity isStillValid;
        Completion completion;
    };

    PasteService(std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Pasteboard> pasteboard,
                 std::shared_ptr<Workspace> workspace, std::shared_ptr<VirtualKeyboard> keyboard);

    /// Sends `item` to the pasteboard; `written` runs on the main queue with the write's change count
    /// (nothing when it failed), after the publication was brought up to date.
    void write(const ClipboardItem& item, CopyCompletion written);
    void finishWrite(const std::string& token, std::optional<std::int64_t> changeCount);
    void pasteWritten(Destination destination);
    /// Runs the next check of `destination` after the retry interval, unless the service is gone.
    void scheduleCheck(Destination destination);
    void waitForDestination(Destination destination);

    const std::shared_ptr<MainQueue> mainQueue_;
    const std::shared_ptr<Pasteboard> pasteboard_;
    const std::shared_ptr<Workspace> workspace_;
    const std::shared_ptr<VirtualKeyboard> keyboard_;
    std::optional<Uuid> pendingPaste_;
    std::optional<Publication> publication_;
};

}  // namespace corvale
