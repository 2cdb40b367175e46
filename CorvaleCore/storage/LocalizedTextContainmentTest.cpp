#include "CorvaleCore/storage/LocalizedTextContainment.h"

#include <gtest/gtest.h>

#include <string>

namespace corvale {
namespace {

TEST(LocalizedTextContainmentTest, IgnoresCaseAndAccents) {
    struct Case {
        std::string text;
        std::string query;
        bool contains;
    };
    for (const Case& c : {
             Case{"Meeting at the Café tomorrow", "cafe", true},
             Case{"Meeting at the Cafe\u0301 tomorrow", "CAFÉ", true},
             Case{"naïve approach", "NAIVE", true},
             Case{"STRASSE", "strasse", true},
             Case{"résumé.pdf", "sume.p", true},
             Case{"hello world", "world!", false},
             Case{"hello world", "wold", false},
             Case{"hello", "", false},
             Case{"", "a", false},
             // Full case folding, compatibility forms and invisible formatting characters.
             Case{"Die Straße ist nass", "STRASSE", true},
             Case{"the ﬁnal report", "final", true},
             Case{"ＡＢＣ full width", "abc", true},
             Case{"soft\u00ADhyphen", "softhyphen", true},
             // Marks go on both sides; letters of their own stay apart.
             Case{"Ångström", "angstrom", true},
             Case{"crème brûlée", "CREME BRULEE", true},
             Case{"Ελληνικά", "ΕΛΛΗΝΙΚΑ", true},
             Case{"Ελληνικά", "ελληνικα", true},
             Case{"søster", "soster", false},
             // A query never matches part of a composed syllable.
             Case{"\uAC01", "\uAC00", false},
             Case{"\uAC00\uAC01", "\uAC00", true},
             Case{"only marks", "\u0301", false},
             // Ill-formed bytes are searched as they are.
             Case{"abc\xFF\xFE"
                  "def",
                  "C\xFF\xFE"
                  "d",
                  true},
         }) {
        EXPECT_EQ(localizedStandardContains(c.text, c.query), c.contains) << c.text << " / " << c.query;
    }
}

TEST(LocalizedTextContainmentTest, APreparedQueryFindsItsFoldedFormInEveryText) {
    const LocalizedTextQuery query("  Zürich ");  // trimming is the caller's: the blanks stay
    EXPECT_TRUE(query.isFoundIn("Tram to  zurich now"));
    EXPECT_FALSE(query.isFoundIn("Tram to Zürich."));
    const LocalizedTextQuery trimmed("ZÜRICH");
    EXPECT_TRUE(trimmed.isFoundIn("Tram to Zu\u0308rich."));
    EXPECT_TRUE(trimmed.isFoundIn("ZURICH"));
    EXPECT_EQ(foldedForSearch("Crème BRÛLÉE ﬁ"), "creme brulee fi");
    EXPECT_EQ(foldedForSearch("Plain ASCII 42"), "plain ascii 42");
}

}  // namespace
}  // namespace corvale
