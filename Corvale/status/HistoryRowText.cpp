/*
 * Builds the texts of a history row from its entry: title, content types, date and tool tip.
 * historyRowToolTip joins the preview, the stored date and, on request, the line from
 * contentTypeLine. The functions keep no state, and the locale passed in decides how the date and
 * time read.
 */
#include "Corvale/status/HistoryRowText.h"

#include "Corvale/status/MenuControllerIntl.h"
#include "CorvaleCore/platform/PasteboardMimeTypes.h"

#include <QDateTime>
#include <QMimeDatabase>
#include <QStringList>

namespace corvale {

namespace {

QString qString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

/// The locale's long time format without its time zone, which leaves its hours, minutes and seconds.
QString timeFormatWithSeconds(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    // Letters inside single quotes are literal text in a Qt time format, so only an unquoted t is
    // a zone. "HH:mm:ss (t)" becomes "HH:mm:ss ()" here and "HH:mm:ss" at the end; from "h:mm:ss
    // AP t" simplified() drops the blank left behind.
    for (const QChar c : format) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        kept += c;
    }
    // A zone written in brackets leaves them empty.
    kept.remove(QStringLiteral("()"));
    return kept.simplified();
}

}  // namespace

QString menuRowTitle(std::string_view text) {
    QString title = qString(text);
    // "R&D" becomes "R&&D", which the menu shows as "R&D".
    title.replace(u'&', QStringLiteral("&&"));
    title.replace(u'\t', u' ');
    return title;
}

QString contentTypeLine(const HistoryEntry& entry) {
    const QMimeDatabase database;
    QStringList names;
    if (!entry.fileURLs.empty()) {
        for (const FileUrl& url : entry.fileURLs) {
            if (url.hasDirectoryPath()) continue;
            // Only the name is matched, so the file is not opened and need not exist any more.
            const QMimeType type =
                database.mimeTypeForFile(qString(url.lastPathComponent()), QMimeDatabase::MatchExtension);
            // The default type stands for names the database does not know.
            if (!type.isValid() || type.isDefault() || !type.inherits(QStringLiteral("application/octet-stream")))
                continue;
            names.append(type.name());
        }
    } else {
        for (const std::string& storedType : entry.types) {
            const std::optional<std::string> mimeName = mimeTypeOfPasteboardType(storedType);
            if (!mimeName) continue;
            const QMimeType type = database.mimeTypeForName(qString(*mimeName));
            if (type.isValid()) names.append(type.name());
        }
    }
    // Stored types that are aliases of one MIME type share its canonical name by now and collapse
    // into one.
    names.removeDuplicates();
    names.sort();
    return names.join(QStringLiteral(", "));
}

QString storedDateText(Date date, const QLocale& locale) {
    // Seconds become whole milliseconds, with any finer fraction cut off: 1.5 gives 1500.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixSeconds() * 1000.0));
    return locale.toString(moment.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(moment.time(), timeFormatWithSeconds(locale));
}

QString historyRowToolTip(const HistoryEntry& entry, bool showContentTypes, const QLocale& locale) {
    QStringList lines{qString(entry.preview), MenuControllerIntl::stored(storedDateText(entry.date, locale))};
    if (showContentTypes) {
        const QString contentTypes = contentTypeLine(entry);
        if (!contentTypes.isEmpty()) lines.append(contentTypes);
    }
    return lines.join(u'\n');
}

}  // namespace corvale
