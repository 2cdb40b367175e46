/*
 * Runs the Wayland clipboard inside real headless sessions of sway and KWin, with ordinary
 * programs such as wl-copy, wl-paste and xclip as the peers. The fixture starts and enters the
 * compositor before a test opens the clipboard. Copies by peers arrive asynchronously, so the
 * tests note the change count first, start the peer and poll until the count has passed that
 * value. What was copied is then read either through the capture helper or directly from the
 * pasteboard, and what Corvale writes is read back with wl-paste.
 */
#include "CorvaleCore/model/ClipboardItem.h"
#include "CorvaleCore/platform/ChildProcess.h"
#include "CorvaleCore/platform/ClipboardBackend.h"
#include "CorvaleCore/platform/PasteboardRegistry.h"
#include "tests/support/CaptureHelperReads.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileTrees.h"
#include "tests/support/HeadlessKWin.h"
#include "tests/support/HeadlessSway.h"
#include "tests/support/PasteboardWrites.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace corvale {
namespace {

using Representations = std::vector<ClipboardItem::Representation>;

/// The compositors that these tests run against, both offering the older data-control protocol.
enum class Compositor { sway, kwin };

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so it
// must stay in the enum's namespace.
void PrintTo(Compositor compositor, std::ostream* stream) {
    *stream << (compositor == Compositor::sway ? "sway" : "kwin");
}

/// A headless compositor's session that this process and the programs it starts belong to.
class WaylandPasteboardDisplayTest : public ::testing::TestWithParam<Compositor> {
protected:
    // A skip or a fatal failure in here keeps the test body from running, so the bodies can count
    // on an entered session.
    void SetUp() override {
        if (GetParam() == Compositor::sway) {
            if (!testing::HeadlessSway::canStart()) GTEST_SKIP() << "sway runs as another user, which needs root";
            sway_.emplace();
            sway_->enter();
        } else {
            if (!testing::HeadlessKWin::isInstalled()) GTEST_SKIP() << "KWin is not installed";
            kwin_.emplace();
            kwin_->enter();
        }
        // Without this check the tests could pass against another backend and prove nothing about
        // Wayland.
        ASSERT_EQ(clipboardBackend().backend, ClipboardBackend::wayland);
    }

    static std::shared_ptr<Pasteboard> clipboard() {
        auto board = openPasteboard("CLIPBOARD");
        EXPECT_TRUE(board.has_value()) << (board ? "" : board.error().description());
        return *board;
    }

    /// Waits until the clipboard's count passes `count`: a peer has set the selection.
    static bool changesPast(std::int64_t count) {
        // The caller must read `count` before the peer starts; a count read afterwards may already
        // include the change, and the wait would run out.
        return testing::eventually([&] { return clipboard()->changeCount() > count; });
    }

    /// Waits until the clipboard's count passes `count` and it holds something. The owner that a
    /// copy replaces may end first, and the compositor's clearing of its selection is a change too.
    static bool filledPast(std::int64_t count) {
        // If the count was 5 and the old owner ends first, the clearing makes it 6 with no items,
        // and the wait goes on; the new selection makes it 7 with an item and ends it. A listing
        // that fails is tried again too.
        return testing::eventually([&] {
            const auto board = clipboard();
            if (board->changeCount() <= count) return false;
            const auto items = board->pasteboardItems();
            return items && !items->empty();
        });
    }

    /// Starts `wl-copy` in the foreground with `arguments` and the contents of `data` on its
    /// standard input; it serves until the selection is replaced. Returns once it has set it.
    std::optional<ChildProcess> copyWithWlCopy(const std::vector<std::string>& arguments, ByteView data) {
        // Each copy gets an input file of its own, so a second copy in a test does not overwrite
        // the file of the first.
        const auto input = folder_ / ("input-" + std::to_string(copies_++));
        testing::writeFile(input, std::string(stringOf(data)));
        // With exec, wl-copy replaces the shell, so the process returned is the selection's owner
        // itself and not a shell waiting for it.
        std::string command = "exec wl-copy --foreground";
        // Each argument is put between single quotes for the shell, so it must not contain one
        // itself.
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " < '" + input.string() + "'";
        // Read before the spawn, since wl-copy may set the selection at any moment after it.
        const std::int64_t before = clipboard()->changeCount();
        auto process = ChildProcess::spawn("/bin/sh", {"-c", command});
        if (!process) {
            ADD_FAILURE() << "cannot start wl-copy";
            return std::nullopt;
        }
        // This failure is not fatal: the process is returned all the same, so a caller's check of
        // the optional only shows that wl-copy was started.
        EXPECT_TRUE(filledPast(before)) << "wl-copy set no selection";
        return *std::move(process);
    }

    // Declared before the compositors and so removed after them, as members are destroyed in
    // reverse order.
    testing::TemporaryDirectory folder_;
    // Only the session that the parameter names is filled in; constructing one starts its
    // compositor, hence the optionals.
    std::optional<testing::HeadlessSway> sway_;
    std::optional<testing::HeadlessKWin> kwin_;
    int copies_ = 0;
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated; each byte is the
// low eight bits of one generator output.
Bytes randomBytes(std::size_t size) {
    std::mt19937 generator(11);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// `expected` has one entry for each pasteboard item, and each entry lists that item's
// representations in order.
struct CopyCase {
    const char* name;
    std::vector<std::string> arguments;
    Bytes data;
    std::vector<Representations> expected;
};

TEST_P(WaylandPasteboardDisplayTest, CapturesWhatWlCopyCopiesByteForByte) {
    // The literal is split because "e" is a hexadecimal digit and would otherwise be taken into
    // the \x9F escape before it.
    const Bytes text = bytesOf(
        "Gr\xC3\xBC\xC3\x9F"
        "e, \xF0\x9F\x99\x82\nline two");
    const Bytes html = bytesOf("<p>caf\xC3\xA9 <b>bold</b></p>");
    // Only the signature is that of a PNG; the noise after it shows that the bytes are carried
    // without being decoded. At 300,008 bytes it exceeds the default capacity of a Linux pipe, so
    // it cannot cross in a single write.
    Bytes png = bytesOf("\x89PNG\r\n\x1A\n");
    const Bytes noise = randomBytes(300'000);
    png.insert(png.end(), noise.begin(), noise.end());
    // The list of two URIs must come back as two items, without the line ends and with "%20" still
    // encoded.
    const CopyCase cases[] = {
        {"text", {}, text, {{{"public.utf8-plain-text", text}}}},
        // wl-copy offers HTML as plain text too.
        {"html", {"--type", "text/html"}, html, {{{"public.html", html}, {"public.utf8-plain-text", html}}}},
        {"png of 300 kB", {"--type", "image/png"}, png, {{{"public.png", png}}}},
        {"file list",
         {"--type", "text/uri-list"},
         bytesOf("file:///tmp/a%20b.txt\r\nfile:///tmp/c.png\r\n"),
         {{{"public.file-url", bytesOf("file:///tmp/a%20b.txt")}},
          {{"public.file-url", bytesOf("file:///tmp/c.png")}}}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner stays in scope until the read is over, because wl-copy hands out the data only
        // when a reader asks for it.
        auto owner = copyWithWlCopy(c.arguments, c.data);
        ASSERT_TRUE(owner);
        const auto result = testing::readClipboardThroughHelper();
        ASSERT_TRUE(result) << result.error().description();
        ASSERT_TRUE(result->item);
        EXPECT_EQ(testing::representationsOf(*result->item), c.expected);
    }
}

// Xwayland hands a copy made in one of its windows to the compositor while that window has the focus.
TEST_P(WaylandPasteboardDisplayTest, CapturesACopyMadeInAnXwaylandWindowThatHasTheFocus) {
    if (GetParam() != Compositor::sway) GTEST_SKIP() << "the Xwayland display tested is sway's";
    ASSERT_FALSE(sway_->xwaylandDisplay().empty()) << "sway started no Xwayland";
    ASSERT_NO_THROW(sway_->admitRootToXwayland());
    // Set for the X11 programs started below, which find their display through it.
    const testing::ScopedEnvironmentVariable display("DISPLAY", sway_->xwaylandDisplay());
    // An X11 application's window, which the compositor maps and gives the focus in its own time;
    // Xwayland then names it the active window.
    auto window = ChildProcess::spawn("/usr/bin/xmessage", {"-name", "editor", "an X11 window"});
    ASSERT_TRUE(window) << window.error().description();
    // While no window is active, xprop prints either no id or "# 0x0"; an id such as "# 0x600007"
    // satisfies both conditions. The copy has to wait for this, as it is handed on only while an
    // X11 window has the focus.
    ASSERT_TRUE(testing::eventually([&] {
        const auto active = testing::runToEnd("/usr/bin/xprop", {"-root", "_NET_ACTIVE_WINDOW"}).output;
        return active.find("window id # 0x") != std::string::npos && active.find("# 0x0\n") == std::string::npos;
    })) << "sway focused no X11 window";
    testing::writeFile(folder_ / "x11-copy", "copied in an X11 window");
    const std::int64_t before = clipboard()->changeCount();
    // The path is passed as $0, so the script needs no quoting of its own for it. With -quiet
    // xclip stays in the foreground, and exec makes it the process held here.
    auto owner = ChildProcess::spawn(
        "/bin/sh", {"-c", "exec xclip -quiet -selection clipboard -i \"$0\"", (folder_ / "x11-copy").string()});
    ASSERT_TRUE(owner) << owner.error().description();
    // No copy comes before this one in the test, so a higher count is enough and the contents need
    // not be polled.
    ASSERT_TRUE(changesPast(before)) << "the copy did not reach the compositor";
    const auto result = testing::readClipboardThroughHelper();
    ASSERT_TRUE(result) << result.error().description();
    ASSERT_TRUE(result->item);
    EXPECT_EQ(result->item->text(), "copied in an X11 window");
}

TEST_P(WaylandPasteboardDisplayTest, PeersReadBackEveryTypeThatCorvaleWrites) {
    const Bytes text = bytesOf("caf\xC3\xA9 \xE2\x82\xAC");
    const Bytes html = bytesOf("<i>caf\xC3\xA9</i>");
    // Arbitrary bytes do for an image, since they only have to come back unchanged; two megabytes
    // force a transfer in many pieces.
    const Bytes png = randomBytes(2'000'000);
    NewPasteboardItem item;
    ASSERT_TRUE(item.setData(text, ClipboardItem::utf8TextType));
    ASSERT_TRUE(item.setData(html, ClipboardItem::htmlType));
    ASSERT_TRUE(item.setData(png, ClipboardItem::pngType));
    ASSERT_TRUE(item.setData(bytesOf("file:///tmp/notes.txt"), fileURLPasteboardType));
    const auto count = testing::writeAndWait(*clipboard(), {item});
    ASSERT_TRUE(count);
    // The write completes with the count of its own change, and nothing else copies in between, so
    // the two must agree.
    EXPECT_EQ(clipboard()->changeCount(), *count);

    const auto listed = testing::runToEnd("/usr/bin/wl-paste", {"--list-types"});
    ASSERT_EQ(listed.exitStatus, 0) << listed;
    // The newline makes the match reach the end of a name: without it, "text/plain" would be found
    // in "text/plain;charset=utf-8".
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT", "text/plain", "text/html", "image/png",
                             "text/uri-list", "x-special/gnome-copied-files"})
        EXPECT_NE(listed.output.find(std::string(name) + "\n"), std::string::npos) << name;
    // "UTF8_STRING" ends in "STRING" itself, so the search starts after its line, which is 12
    // characters long with the newline. The euro sign in the text is what Latin-1 cannot hold.
    EXPECT_EQ(listed.output.find("STRING\n", listed.output.find("UTF8_STRING\n") + 12), std::string::npos)
        << "text beyond Latin-1 has no STRING";

    // The four plain-text names must all give the same UTF-8 bytes, and the file URL gains the
    // CRLF that ends a line of a URI list.
    const std::pair<const char*, Bytes> reads[] = {
        {"text/plain;charset=utf-8", text},
        {"UTF8_STRING", text},
        {"TEXT", text},
        {"text/plain", text},
        {"text/html", html},
        {"image/png", png},
        {"text/uri-list", bytesOf("file:///tmp/notes.txt\r\n")},
    };
    for (const auto& [type, expected] : reads) {
        SCOPED_TRACE(type);
        // Without --no-newline, wl-paste may add a line end to text, and the comparison would
        // fail.
        const auto pasted = testing::runToEnd("/usr/bin/wl-paste", {"--no-newline", "--type", type});
        ASSERT_EQ(pasted.exitStatus, 0) << pasted;
        EXPECT_EQ(bytesOf(pasted.output), expected);
    }
}

TEST_P(WaylandPasteboardDisplayTest, ObserversHearOfEveryCopyWithTheCountAlreadyIncludingIt) {
    // Atomic because the observer stores it on the device's runner while the test's thread reads
    // it.
    std::atomic<std::int64_t> heard = -1;
    // The subscription must be kept for as long as changes are to be heard. Being declared after
    // `heard`, it ends first, so no call can store into a variable that is gone.
    const Subscription observation = clipboard()->observeChanges([&] { heard = clipboard()->changeCount(); });
    const std::int64_t before = clipboard()->changeCount();
    auto owner = copyWithWlCopy({}, bytesOf("first"));
    ASSERT_TRUE(owner);
    EXPECT_TRUE(testing::eventually([&] { return heard.load() > before; }));
    // The observer reads the count itself, so equality shows that the count had advanced before
    // the observer was called.
    EXPECT_EQ(heard.load(), clipboard()->changeCount());
    EXPECT_EQ(clipboard()->stringForType(ClipboardItem::utf8TextType), "first");

    const std::int64_t afterFirst = heard.load();
    // Clearing counts as a change too, and afterwards the listing is present but empty, which
    // differs from a listing that fails.
    const auto cleared = testing::runToEnd("/usr/bin/wl-copy", {"--clear"});
    ASSERT_EQ(cleared.exitStatus, 0) << cleared;
    EXPECT_TRUE(testing::eventually([&] { return heard.load() > afterFirst; }));
    const auto items = clipboard()->pasteboardItems();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

TEST_P(WaylandPasteboardDisplayTest, ConcealedContentsAreReadOnlyWhenAllowed) {
    NewPasteboardItem item;
    ASSERT_TRUE(item.setString("hunter2", ClipboardItem::utf8TextType));
    // The concealed type carries no data; its presence alone marks the item, and peers see it as
    // the password-manager hint read below.
    ASSERT_TRUE(item.setData({}, ClipboardItem::concealedPasteboardType));
    ASSERT_TRUE(testing::writeAndWait(*clipboard(), {item}));
    const auto hint = testing::runToEnd("/usr/bin/wl-paste", {"--no-newline", "--type", "x-kde-passwordManagerHint"});
    EXPECT_EQ(hint.output, "secret");

    // A refusal is not an error: the helper answers successfully but without an item.
    const auto refused = testing::readClipboardThroughHelper(false);
    ASSERT_TRUE(refused) << refused.error().description();
    EXPECT_FALSE(refused->item);
    const auto allowed = testing::readClipboardThroughHelper(true);
    ASSERT_TRUE(allowed) << allowed.error().description();
    ASSERT_TRUE(allowed->item);
    EXPECT_TRUE(allowed->item->isSensitive());
    EXPECT_EQ(allowed->item->text(), "hunter2");
}

TEST_P(WaylandPasteboardDisplayTest, AReadOfASelectionThatChangedAnswersNothing) {
    auto owner = copyWithWlCopy({}, bytesOf("old"));
    ASSERT_TRUE(owner);
    // These items belong to the count at which they were listed. After the second copy, reading
    // one must give nothing rather than the newer text, while a fresh read by type gives "new".
    const auto items = clipboard()->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    auto newer = copyWithWlCopy({}, bytesOf("new"));
    ASSERT_TRUE(newer);
    EXPECT_EQ(items->front()->dataForType(ClipboardItem::utf8TextType), std::nullopt);
    EXPECT_EQ(clipboard()->stringForType(ClipboardItem::utf8TextType), "new");
}

INSTANTIATE_TEST_SUITE_P(EachCompositor, WaylandPasteboardDisplayTest,
                         ::testing::Values(Compositor::sway, Compositor::kwin),
                         [](const ::testing::TestParamInfo<Compositor>& info) {
                             return std::string(info.param == Compositor::sway ? "sway" : "kwin");
                         });

}  // namespace
}  // namespace corvale
