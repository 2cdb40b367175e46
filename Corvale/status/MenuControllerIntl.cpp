#include "Corvale/status/MenuControllerIntl.h"

#include "Corvale/status/MenuControllerTexts.h"

namespace corvale {

namespace {

using namespace MenuControllerTexts;

const LocalizedTextTable texts{
    &newVersionAvailableText, &clipboardHistoryText, &loadingHistoryText, &emptyHistoryText, &emptyClipboardHistoryText,
    &manageHistoryText,       &preferencesText,      &aboutText,          &quitText,         &storedText};

}  // namespace

namespace MenuControllerIntl {

QString stored(const QString& date) {
    return QString::fromStdString(localized(MenuControllerTexts::storedText, {date.toStdString()}));
}

QString newVersionAvailable() {
    return QString::fromStdString(localized(MenuControllerTexts::newVersionAvailableText));
}

}  // namespace MenuControllerIntl

}  // namespace corvale
