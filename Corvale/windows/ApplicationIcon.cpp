#include "Corvale/windows/ApplicationIcon.h"

#include "Corvale/look/SystemSymbol.h"
#include "CorvaleCore/capture/IgnoredApplication.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QString>

namespace corvale {

QIcon applicationIcon(std::string_view iconValue, const QColor& tint) {
    const QString value = QString::fromUtf8(iconValue.data(), static_cast<qsizetype>(iconValue.size()));
    QIcon icon;
    if (value.startsWith(u'/')) {
        // The value comes from any file on the disk: only a picture Qt can read is used.
        if (QFileInfo(value).isFile() && QImageReader(value).canRead()) icon = QIcon(value);
    } else if (!value.isEmpty()) {
        icon = QIcon::fromTheme(value);
    }
    if (icon.isNull()) return systemSymbolImage(SystemSymbol::app, tint);
    return icon;
}

QIcon applicationIcon(const DesktopEntryIndex* index, std::string_view id, const QColor& tint) {
    if (index == nullptr) return systemSymbolImage(SystemSymbol::app, tint);
    const DesktopEntry* entry = index->entry(id);
    if (entry == nullptr) {
        // Rules match identities without regard to case, so their icons do too.
        const std::string wanted = lowercasedIdentifier(id);
        for (const DesktopEntry& candidate : index->entries()) {
            if (lowercasedIdentifier(candidate.id) == wanted) {
                entry = &candidate;
                break;
            }
        }
    }
    if (entry == nullptr) return systemSymbolImage(SystemSymbol::app, tint);
    return applicationIcon(entry->icon, tint);
}

}  // namespace corvale
