#include "CorvaleCore/platform/PasteboardMimeTypes.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

struct MimeCase {
    const char* type;
    std::optional<std::string> mimeType;
};

TEST(PasteboardMimeTypesTest, TranslatesStoredTypesToTheirMimeTypes) {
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
        SCOPED_TRACE(c.type);
        EXPECT_EQ(mimeTypeOfPasteboardType(c.type), c.mimeType);
        EXPECT_EQ(shownTypeName(c.type), c.mimeType.value_or(c.type));
    }
}

struct PasteboardTypeCase {
    const char* mimeType;
    std::optional<std::string> type;
};

TEST(PasteboardMimeTypesTest, TranslatesMimeTypesToTheStoredTypes) {
    const PasteboardTypeCase cases[] = {
        {"text/plain", "public.utf8-plain-text"},
        {"Text/Plain; charset=UTF-8", "public.utf8-plain-text"},
        {"text/plain;charset=\"utf-8\"", "public.utf8-plain-text"},
        {"text/html", "public.html"},
        {"text/rtf", "public.rtf"},
        {"application/rtf", "public.rtf"},
        {"image/png", "public.png"},
        {"text/uri-list", "public.file-url"},
        {"image/JPEG", "image/jpeg"},
        {"application/x-custom+xml", "application/x-custom+xml"},
        // Parameters the stored type cannot keep.
        {"text/plain;charset=iso-8859-1", std::nullopt},
        {"text/html;charset=utf-8", std::nullopt},
        // What is no MIME type.
        {"public.utf8-plain-text", std::nullopt},
        {"UTF8_STRING", std::nullopt},
        {"", std::nullopt},
        {"text/", std::nullopt},
        {"text /plain", std::nullopt},
        {"text/pl\xC3\xA4in", std::nullopt},
    };
    for (const PasteboardTypeCase& c : cases) {
        SCOPED_TRACE(c.mimeType);
        EXPECT_EQ(pasteboardTypeOfMimeType(c.mimeType), c.type);
    }
    // Each stored type that has a MIME type comes back from it.
    for (const char* type :
         {"public.utf8-plain-text", "public.html", "public.rtf", "public.png", "public.file-url", "image/jpeg"}) {
        EXPECT_EQ(pasteboardTypeOfMimeType(*mimeTypeOfPasteboardType(type)), std::optional<std::string>(type));
    }
}

}  // namespace
}  // namespace corvale
