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
         }) {
        EXPECT_EQ(localizedStandardContains(c.text, c.query), c.contains) << c.text << " / " << c.query;
    }
}

}  // namespace
}  // namespace corvale
