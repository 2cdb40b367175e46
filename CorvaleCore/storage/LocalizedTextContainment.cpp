#include "CorvaleCore/storage/LocalizedTextContainment.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>

namespace corvale {

namespace {

/// The collator of the user's locale at primary strength; built once per thread, since building one
/// costs far more than a search and a collator is not shared between threads.
icu::RuleBasedCollator* primaryCollator() {
    thread_local std::unique_ptr<icu::RuleBasedCollator> collator = [] {
        // The C locale maps to en_US_POSIX, whose collation tells every ASCII letter apart at primary
        // strength (code point order); a user without a language setting still expects "A" to find "a".
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(locale, status));
        auto* ruleBased = dynamic_cast<icu::RuleBasedCollator*>(created.get());
        if (U_FAILURE(status) || ruleBased == nullptr) return std::unique_ptr<icu::RuleBasedCollator>();
        created.release();
        ruleBased->setStrength(icu::Collator::PRIMARY);
        return std::unique_ptr<icu::RuleBasedCollator>(ruleBased);
    }();
    return collator.get();
}

}  // namespace

bool localizedStandardContains(std::string_view text, std::string_view query) {
    if (query.empty() || text.empty()) return false;
    icu::RuleBasedCollator* collator = primaryCollator();
    const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), query.size()));
    const icu::UnicodeString target = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    if (collator == nullptr) return target.indexOf(pattern) >= 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::StringSearch search(pattern, target, collator, nullptr, status);
    if (U_FAILURE(status)) return false;
    const int32_t found = search.first(status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

}  // namespace corvale
