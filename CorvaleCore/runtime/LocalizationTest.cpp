/*
 * Covers placeholder formatting, the English fallback, the translation template and lookups in a
 * real catalogue. The last test builds that catalogue with msgfmt, which must be installed, then
 * changes the catalogue folder, the language variable and the locale. All three are process-wide,
 * so it resets them at the end to keep them from reaching other tests.
 */
#include "CorvaleCore/runtime/Localization.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvale {
namespace {

constexpr LocalizedText greeting{"LocalizationTestIntl", "greeting", "Hello", "LocalizationTest: greeting."};
constexpr LocalizedText fileSource{"LocalizationTestIntl", "fileSource", "%1$s in %2$s",
                                   "LocalizationTest: fileSource. Arguments: name, source."};
constexpr LocalizedText summary{"LocalizationTestIntl", "summary", "%1$d items: %2$s",
                                "LocalizationTest: summary. Arguments: count, title."};
// Registers the three texts during static initialisation, before any test runs; the template test
// finds them only because of this.
const LocalizedTextTable table{&greeting, &fileSource, &summary};

TEST(LocalizationTest, FormatsPositionalAndSequentialArguments) {
    const TextArgument arguments[] = {std::string("notes.txt"), std::int64_t{-3}};
    struct Case {
        const char* pattern;
        std::optional<std::string> expected;
    };
    // There are two arguments, so "%3$s" and the third placeholder of "%s %d %s" ask for one too
    // many. The other rejected patterns have an unknown type letter, a missing "$", nothing after
    // "%", or position 0, as positions start at 1.
    for (const Case& c : {
             Case{"%1$s (%2$d)", "notes.txt (-3)"},
             Case{"%2$d then %1$s and %1$s", "-3 then notes.txt and notes.txt"},
             Case{"%s, %d", "notes.txt, -3"},
             Case{"100%% of %1$s", "100% of notes.txt"},
             Case{"no placeholders", "no placeholders"},
             Case{"%3$s", std::nullopt},
             Case{"%s %d %s", std::nullopt},
             Case{"%1$x", std::nullopt},
             Case{"%1s", std::nullopt},
             Case{"trailing %", std::nullopt},
             Case{"%0$s", std::nullopt},
         }) {
        EXPECT_EQ(formatText(c.pattern, arguments), c.expected) << c.pattern;
    }
}

TEST(LocalizationTest, EnglishTextWithoutCatalogue) {
    EXPECT_EQ(localized(greeting), "Hello");
    EXPECT_EQ(localized(fileSource, {std::string("a.txt"), std::string("/home/u")}), "a.txt in /home/u");
    EXPECT_EQ(localized(summary, {std::int64_t{2}, std::string("Text")}), "2 items: Text");
}

TEST(LocalizationTest, TemplateListsRegisteredTextsWithContextAndComment) {
    std::ostringstream output;
    writeTranslationTemplate(output);
    const std::string pot = output.str();
    EXPECT_NE(pot.find("#. LocalizationTest: fileSource. Arguments: name, source.\n"
                       "#. English: %1$s in %2$s\n"
                       "msgctxt \"LocalizationTestIntl\"\n"
                       "msgid \"fileSource\"\n"
                       "msgstr \"\"\n"),
              std::string::npos)
        << pot;
    const auto texts = registeredTexts();
    EXPECT_NE(std::ranges::find(texts, greeting), texts.end());
}

// Translations come from a gettext catalogue keyed by table (context) and key (id).
TEST(LocalizationTest, CatalogueTranslationsAreUsedAndBrokenOnesFallBackToEnglish) {
    testing::TemporaryDirectory folder;
    const auto messages = folder / "de" / "LC_MESSAGES";
    std::filesystem::create_directories(messages);
    {
        // The inner block closes the stream, so the whole text is written out before msgfmt reads
        // it.
        std::ofstream po(folder / "de.po");
        // The entries cover a plain translation, one that swaps its arguments, and one whose
        // "%3$d" names an argument the caller does not pass.
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
           << "msgctxt \"LocalizationTestIntl\"\nmsgid \"greeting\"\nmsgstr \"Grüß dich\"\n\n"
           << "msgctxt \"LocalizationTestIntl\"\nmsgid \"fileSource\"\nmsgstr \"%2$s enthält %1$s\"\n\n"
           << "msgctxt \"LocalizationTestIntl\"\nmsgid \"summary\"\nmsgstr \"%3$d Einträge\"\n";
    }
    const std::string command =
        "msgfmt -o '" + (messages / "corvale.mo").string() + "' '" + (folder / "de.po").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // Earlier lookups may have bound another folder; this clears the bound flag, so the next
    // lookup binds the temporary one.
    setCatalogFolder(folder.path());
    ::setenv("LANGUAGE", "de", 1);
    // gettext ignores LANGUAGE while the locale is "C", so a different locale must be active for
    // the German texts to be found.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);

    EXPECT_EQ(localized(greeting), "Grüß dich");
    EXPECT_EQ(localized(fileSource, {std::string("a.txt"), std::string("/home/u")}), "/home/u enthält a.txt");
    // formatText rejects the translation for its third argument, so the English pattern is filled
    // in instead.
    EXPECT_EQ(localized(summary, {std::int64_t{2}, std::string("Text")}), "2 items: Text");

    ::unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
    // An empty folder makes the next lookup work out the default again.
    setCatalogFolder({});
}

}  // namespace
}  // namespace corvale
