/*
 * Checks the property decoders against values built in memory, so no X server is needed. Two
 * helpers make 8-bit and 32-bit properties; the tests feed them to the decoders directly or
 * through tables whose case names appear in a failure message. Mismatched formats, wrong types and
 * truncated data are covered beside the regular values.
 */
#include "CorvaleCore/platform/x11/X11WindowProperties.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvale::x11 {
namespace {

PropertyValue text(std::string bytes, xcb_atom_t type = XCB_ATOM_STRING) { return {type, 8, std::move(bytes)}; }

// Copies the numbers in native byte order, the way the decoders read them back, so the
// expectations hold on any machine.
PropertyValue cardinals(std::vector<std::uint32_t> values, xcb_atom_t type = XCB_ATOM_CARDINAL) {
    std::string bytes(values.size() * sizeof(std::uint32_t), '\0');
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return {type, 32, std::move(bytes)};
}

TEST(X11WindowPropertiesTest, DecodesTextNumbersAndWindows) {
    EXPECT_EQ(propertyText(text("org.example.Editor")), "org.example.Editor");
    // The explicit length of 12 (5 + 1 + 6) keeps the embedded NUL; a plain literal would end at
    // "first" and prove nothing.
    EXPECT_EQ(propertyText(text(std::string("first\0second", 12))), "first");
    EXPECT_EQ(propertyText(cardinals({65})), "") << "not 8-bit text";
    EXPECT_EQ(propertyText({}), "") << "unset";

    EXPECT_EQ(propertyFirstCardinal(cardinals({4242, 7})), 4242u);
    EXPECT_EQ(propertyFirstCardinal(cardinals({})), std::nullopt);
    EXPECT_EQ(propertyFirstCardinal({XCB_ATOM_CARDINAL, 32, "ab"}), std::nullopt) << "shorter than one item";
    // Four bytes would be enough for one number, so it is the format that rejects this value.
    EXPECT_EQ(propertyFirstCardinal(text("1234")), std::nullopt);

    EXPECT_EQ(propertyWindows(cardinals({5, 6, 7}, XCB_ATOM_WINDOW)), (std::vector<xcb_window_t>{5, 6, 7}));
    EXPECT_EQ(propertyWindows(cardinals({5, 6}, XCB_ATOM_CARDINAL)), std::vector<xcb_window_t>{}) << "not windows";
    PropertyValue ragged = cardinals({5, 6}, XCB_ATOM_WINDOW);
    // Leaves 7 of 8 bytes: one whole item and a remainder of 3.
    ragged.bytes.pop_back();
    EXPECT_EQ(propertyWindows(ragged), std::vector<xcb_window_t>{5}) << "an incomplete item is dropped";
}

TEST(X11WindowPropertiesTest, ActiveWindow) {
    struct Case {
        std::string name;
        PropertyValue value;
        ActiveWindow expected;
    };
    // Separates a property that is set but names no window from one that says nothing. The last
    // case carries the same number as the first and differs only in its type.
    const std::vector<Case> cases = {
        {"a window in front", cardinals({0x400001}, XCB_ATOM_WINDOW), {true, 0x400001}},
        {"no window in front", cardinals({XCB_WINDOW_NONE}, XCB_ATOM_WINDOW), {true, std::nullopt}},
        {"empty list", cardinals({}, XCB_ATOM_WINDOW), {true, std::nullopt}},
        {"unset: ask the focus", {}, {false, std::nullopt}},
        {"wrong type: ask the focus", cardinals({0x400001}), {false, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activeWindowOf(c.value), c.expected) << c.name;
}

TEST(X11WindowPropertiesTest, WindowFacts) {
    struct Case {
        std::string name;
        WindowIdentityProperties properties;
        WindowApplicationHints hints;
        pid_t pid;
    };
    const auto pid = [](std::uint32_t value) { return cardinals({value}); };
    // The first two WM_CLASS values, of 10 and 9 bytes, differ in the final NUL and must decode
    // alike. The type 0x100 shows that text is accepted by format, whatever its type. 0x80000000
    // is one above the largest accepted process identifier.
    const std::vector<Case> cases = {
        {"every hint, a local process",
         {text("org.example.Editor", 0x100), text("editor.desktop"), text(std::string("ed\0Editor\0", 10)), pid(77),
          text("host")},
         {"org.example.Editor", "editor.desktop", "ed", "Editor"},
         77},
        {"no machine named: local",
         {{}, {}, text(std::string("ed\0Editor", 9)), pid(78), {}},
         {"", "", "ed", "Editor"},
         78},
        {"a process of another machine", {{}, {}, {}, pid(79), text("elsewhere")}, {}, 0},
        {"instance only", {{}, {}, text("lonely"), {}, {}}, {"", "", "lonely", ""}, 0},
        {"WM_CLASS not text", {{}, {}, cardinals({1, 2}), {}, {}}, {}, 0},
        {"identifier zero", {{}, {}, {}, pid(0), {}}, {}, 0},
        {"identifier beyond any process", {{}, {}, {}, pid(0x80000000u), {}}, {}, 0},
        {"nothing set (the window is gone)", {}, {}, 0},
    };
    for (const Case& c : cases) {
        // "host" plays the local machine, so the process reported from "elsewhere" must come out
        // as 0.
        const WindowFacts facts = windowFactsOf(0x500003, c.properties, "host");
        EXPECT_EQ(facts.window, 0x500003u) << c.name;
        EXPECT_EQ(facts.hints, c.hints) << c.name;
        EXPECT_EQ(facts.pid, c.pid) << c.name;
    }
}

}  // namespace
}  // namespace corvale::x11
