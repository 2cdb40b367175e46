#include "CorvaleCore/storage/LocalizedTextContainment.h"

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

namespace corvale {

namespace {

/// Whether the user's language cases "I" as Turkish does: capital I lowers to dotless ı, and dotted
/// capital İ to i.
bool usesTurkicCasing() {
    static const bool turkic = [] {
        const std::string_view language = icu::Locale::getDefault().getLanguage();
        return language == "tr" || language == "az";
    }();
    return turkic;
}

/// The Turkic capitals replaced by the small letters they fold to in those languages.
std::string withTurkicCapitalsLowered(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == 'I') {
            result += "\xC4\xB1";  // ı
        } else if (text.substr(index, 2) == "\xC4\xB0") {
            result += 'i';
            ++index;
        } else {
            result += text[index];
        }
    }
    return result;
}

/// `text` with every non-spacing mark removed; ill-formed bytes are kept.
std::string withoutNonSpacingMarks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t index = 0; index < length;) {
        const std::int32_t start = index;
        UChar32 codePoint = 0;
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0 || u_charType(codePoint) != U_NON_SPACING_MARK)
            result.append(text.data() + start, static_cast<std::size_t>(index - start));
    }
    return result;
}

std::string normalized(const icu::Normalizer2& normalizer, std::string_view text) {
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    normalizer.normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink, nullptr,
                             status);
    if (U_FAILURE(status)) return std::string(text);
    return result;
}

}  // namespace

std::string foldedForSearch(std::string_view text) {
    const bool turkic = usesTurkicCasing();
    // Most text a user copies is ASCII, where folding is lowering the letters.
    if (!turkic && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered(text);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Case folding with compatibility decomposition in one pass; marks are then separate code points.
    const icu::Normalizer2* decomposingFold =
        icu::Normalizer2::getInstance(nullptr, "nfkc_cf", UNORM2_DECOMPOSE, status);
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const std::string decomposed =
        normalized(*decomposingFold, turkic ? withTurkicCapitalsLowered(text) : std::string(text));
    // Composed again, so that a query never matches part of a Hangul syllable or other composed letter.
    return normalized(*composition, withoutNonSpacingMarks(decomposed));
}

bool LocalizedTextQuery::isFoundIn(std::string_view text) const {
    if (folded_.empty() || text.empty()) return false;
    const std::string foldedText = foldedForSearch(text);
    return ::memmem(foldedText.data(), foldedText.size(), folded_.data(), folded_.size()) != nullptr;
}

}  // namespace corvale
