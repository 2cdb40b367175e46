#include "CorvaleCore/capture/ClipboardCapture.h"

#include "CorvaleCore/capture/ClipboardMonitorIntl.h"
#include "CorvaleCore/platform/MemoryPasteboard.h"

#include <gtest/gtest.h>

#include <map>

namespace corvale {
namespace {

constexpr std::string_view text = "public.utf8-plain-text";
constexpr std::string_view html = "public.html";
constexpr std::string_view fileURL = "public.file-url";
constexpr std::string_view concealed = "org.nspasteboard.ConcealedType";
constexpr std::string_view onePassword = "com.agilebits.onepassword";
constexpr std::string_view finderNode = "com.apple.finder.noderef";
constexpr std::string_view origin = ClipboardItem::originPasteboardType;

/// One offered type: its data, nothing when the provider cannot supply it, and whether reading it
/// changes the clipboard (as another application copying meanwhile would).
struct Offered {
    std::string_view type;
    std::optional<std::string> data;
    bool changesClipboard = false;
};

using Kept = std::vector<std::vector<std::pair<std::string, std::string>>>;

Kept keptOf(const ClipboardItem& item) {
    Kept kept;
    for (const auto& content : item.pasteboardItems()) {
        auto& representations = kept.emplace_back();
        for (const auto& representation : content.representations)
            representations.emplace_back(representation.type, stringOf(representation.data));
    }
    return kept;
}

void offer(MemoryPasteboard& pasteboard, const std::vector<std::vector<Offered>>& items) {
    std::vector<MemoryPasteboard::ProvidedItem> provided;
    for (const auto& offeredTypes : items) {
        MemoryPasteboard::ProvidedItem item;
        std::map<std::string, Offered, std::less<>> byType;
        for (const Offered& offered : offeredTypes) {
            item.types.emplace_back(offered.type);
            byType.emplace(offered.type, offered);
        }
        item.provider = [&pasteboard, byType](std::string_view type) -> std::optional<Bytes> {
            const Offered& offered = byType.find(type)->second;
            if (offered.changesClipboard) pasteboard.provideItems({});
            if (!offered.data) return std::nullopt;
            return bytesOf(*offered.data);
        };
        provided.push_back(std::move(item));
    }
    pasteboard.provideItems(std::move(provided));
}

TEST(ClipboardCaptureTest, ReadsThePasteboardUnderItsRules) {
    const std::string forty(40, 'a');
    const std::string thirty(30, 'b');
    struct Case {
        const char* label;
        std::vector<std::vector<Offered>> items;
        bool includeSensitive = false;
        std::int64_t budget = 1000;
        std::optional<Kept> kept = std::nullopt;  // nothing: no snapshot
        bool sensitive = false;
        bool rejected = false;
    };
    const std::vector<Case> cases = {
        {"text and html",
         {{{text, "hi"}, {html, "<b>hi</b>"}}},
         false,
         1000,
         Kept{{{"public.utf8-plain-text", "hi"}, {"public.html", "<b>hi</b>"}}}},
        {"provider answers nothing for one type",
         {{{text, "hi"}, {html, std::nullopt}}},
         false,
         1000,
         Kept{{{"public.utf8-plain-text", "hi"}}}},
        {"provider answers nothing for a whole item", {{{text, "hi"}}, {{html, std::nullopt}, {text, std::nullopt}}}},
        {"empty clipboard", {}},
        {"own write in a later item", {{{text, "hi"}}, {{text, "x"}, {origin, "token"}}}, true},
        {"shared budget crossed by the second item",
         {{{text, forty}}, {{text, thirty}}},
         false,
         60,
         std::nullopt,
         false,
         true},
        {"shared budget met exactly",
         {{{text, forty}}, {{text, thirty}}},
         false,
         70,
         Kept{{{"public.utf8-plain-text", forty}}, {{"public.utf8-plain-text", thirty}}}},
        {"later small item does not save a crossed budget",
         {{{text, forty}}, {{text, thirty}}, {{text, ""}}},
         false,
         69,
         std::nullopt,
         false,
         true},
        {"budget 0 keeps empty data", {{{text, ""}}}, false, 0, Kept{{{"public.utf8-plain-text", ""}}}},
        {"budget 0 rejects any byte", {{{html, ""}, {text, "x"}}}, false, 0, std::nullopt, false, true},
        {"negative budget counts as 0", {{{text, "x"}}}, false, -5, std::nullopt, false, true},
        {"file item keeps its URL and file manager types",
         {{{fileURL, "file:///tmp/a.txt"}, {text, "a.txt"}, {finderNode, "node"}, {"public.tiff", "icon"}}},
         false,
         1000,
         Kept{{{"public.file-url", "file:///tmp/a.txt"}, {"com.apple.finder.noderef", "node"}}}},
        {"skipped file item types do not count against the budget",
         {{{fileURL, "file:///a"}, {text, std::string(500, 'x')}}},
         false,
         20,
         Kept{{{"public.file-url", "file:///a"}}}},
        {"file item keeps its sensitive marker",
         {{{fileURL, "file:///a"}, {text, "a"}, {concealed, ""}}},
         true,
         1000,
         Kept{{{"public.file-url", "file:///a"}, {"org.nspasteboard.ConcealedType", ""}}},
         true},
        {"concealed marker only", {{{concealed, "secret"}}}, true},
        {"sensitive text allowed",
         {{{text, "pw"}, {onePassword, ""}}},
         true,
         1000,
         Kept{{{"public.utf8-plain-text", "pw"}, {"com.agilebits.onepassword", ""}}},
         true},
        {"sensitive marker in a later item, not allowed", {{{text, "pw"}}, {{text, "x"}, {concealed, ""}}}},
        {"change during the read", {{{text, "hi"}, {html, "<i>", true}}}},
        {"change during the read of an oversized type",
         {{{text, std::string(10, 'x'), true}}},
         false,
         5,
         std::nullopt,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryPasteboard pasteboard("memory:capture");
        offer(pasteboard, c.items);
        std::vector<std::string> rejections;
        const auto item = captureClipboard(pasteboard, c.includeSensitive, c.budget,
                                           [&](const std::string& message) { rejections.push_back(message); });
        EXPECT_EQ(item ? std::optional(keptOf(*item)) : std::nullopt, c.kept);
        if (item) {
            EXPECT_EQ(item->isSensitive(), c.sensitive);
        }
        EXPECT_EQ(rejections,
                  c.rejected ? std::vector{ClipboardMonitorIntl::storageLimitExceeded()} : std::vector<std::string>{});
    }
}

TEST(ClipboardCaptureTest, EachSnapshotIsNew) {
    MemoryPasteboard pasteboard("memory:capture");
    offer(pasteboard, {{{text, "hi"}}});
    const Date before = Date::now();
    const auto first = captureClipboard(pasteboard, false, 100, nullptr);
    const auto second = captureClipboard(pasteboard, false, 100, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id(), second->id());
    EXPECT_GE(first->date(), before);
    EXPECT_TRUE(first->hasSameContent(*second));
}

/// An item whose types gain a sensitive marker after the first listing, as a clipboard owner that
/// marks its contents late would.
class LateMarkedItem final : public PasteboardItem {
public:
    std::vector<std::string> types() const override {
        return listings_++ == 0 ? std::vector<std::string>{"public.utf8-plain-text"}
                                : std::vector<std::string>{"public.utf8-plain-text", std::string(concealed)};
    }
    std::optional<Bytes> dataForType(std::string_view type) const override {
        if (type == concealed) return Bytes{};
        return bytesOf("late");
    }

private:
    mutable int listings_ = 0;
};

/// A pasteboard whose one item is a `LateMarkedItem` and whose count never moves.
class LateMarkedPasteboard final : public Pasteboard {
public:
    std::string name() const override { return "late"; }
    std::int64_t changeCount() override { return 1; }
    std::optional<std::vector<std::shared_ptr<const PasteboardItem>>> pasteboardItems() override {
        return std::vector<std::shared_ptr<const PasteboardItem>>{std::make_shared<LateMarkedItem>()};
    }

protected:
    void write(std::vector<NewPasteboardItem>, WriteCompletion completion) override { completion(std::nullopt); }
};

TEST(ClipboardCaptureTest, MarkerSeenAfterTheReadDecidesSensitivity) {
    LateMarkedPasteboard pasteboard;
    EXPECT_EQ(captureClipboard(pasteboard, false, 100, nullptr), std::nullopt);
    const auto allowed = captureClipboard(pasteboard, true, 100, nullptr);
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(allowed->isSensitive());
    EXPECT_EQ(keptOf(*allowed), (Kept{{{"public.utf8-plain-text", "late"}}}));
}

}  // namespace
}  // namespace corvale
