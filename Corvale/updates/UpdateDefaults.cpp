/*
 * Derives the manifest's address from the website fixed at build time.
 */
#include "Corvale/updates/UpdateDefaults.h"

namespace corvale::UpdateDefaults {

QUrl website() { return QUrl(QStringLiteral(CORVALE_UPDATE_WEBSITE)); }

QUrl manifest(const QUrl& website) {
    if (website.isEmpty()) return {};
    QUrl manifest = website;
    QString path = manifest.path();
    // Paths "/corvale" and "/corvale/" both become "/corvale/release.json", without a doubled
    // slash.
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    manifest.setPath(path + QStringLiteral("release.json"));
    return manifest;
}

}  // namespace corvale::UpdateDefaults
