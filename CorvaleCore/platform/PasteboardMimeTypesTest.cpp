/*
 * Runs one table of names through the translation and compares each answer, covering the fixed
 * translations, names that pass through as they are or in lower case, and names that must give
 * nothing.
 */
#include "CorvaleCore/platform/PasteboardMimeTypes.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

struct MimeCase {
    const char* type;
    std::optional<std::string> mimeType;
};

TEST(PasteboardMimeTypesTest, TranslatesStoredTypesToTheirMimeTypes) {
    // The last rows each break the form of a MIME type in some way: an empty half, a second slash,
    // a parameter, a blank, a byte above ASCII. In the final row the hex escape ends at "i", which
    // is no hex digit.
    const MimeCase cases[] = {
        {"public.utf8-plain-text", "text/plain"},
        {"public.html", "text/html"},
        {"public.rtf", "text/rtf"},
        {"public.png", "image/png"},
        {"public.file-url", "text/uri-list"},
        {"image/jpeg", "image/jpeg"},
        {"Application/X-Custom+XML", "application/x-custom+xml"},
        {"x-special/gnome-copied-files", "x-special/gnome-copied-files"},
        // Markers and atom names are no MIME types.
        {"org.corvale.Corvale.clipboard-origin", std::nullopt},
        {"org.nspasteboard.ConcealedType", std::nullopt},
        {"SAVE_TARGETS", std::nullopt},
        {"public.jpeg", std::nullopt},
        // Names that only look like one.
        {"", std::nullopt},
        {"/", std::nullopt},
        {"text/", std::nullopt},
        {"/plain", std::nullopt},
        {"text/plain/extra", std::nullopt},
        {"text/plain;charset=utf-8", std::nullopt},
        {"text /plain", std::nullopt},
        {"text/pl\xC3\xA4in", std::nullopt},
    };
    for (const MimeCase& c : cases) {
        // All rows share one assertion, so the trace is what names the failing input.
        SCOPED_TRACE(c.type);
        EXPECT_EQ(mimeTypeOfPasteboardType(c.type), c.mimeType);
    }
}

}  // namespace
}  // namespace corvale
