/*
 * Builds a preferences form for the history limits, headed by a block that appears while the
 * history reports an issue. Settings flow through the number fields and a bound checkbox into the
 * shared settings store, while button clicks go to the command object or the supplied callback.
 * The buttons never change the page themselves: published values change, and refresh() then
 * derives visibility, texts and enabled state from them. The constructor therefore creates the
 * widgets first and starts observing last.
 */
#include "Corvale/windows/HistoryPreferencesPage.h"

#include "Corvale/look/SystemSymbol.h"
#include "Corvale/windows/PreferencesHelpButton.h"
#include "Corvale/windows/PreferencesNumberField.h"
#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"
#include "Corvale/windows/SettingBinding.h"
#include "CorvaleCore/storage/HistoryStoragePaths.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvale {

namespace {

namespace Texts = HistoryPreferencesPageTexts;
using PreferencesStyle::makeLabel;
using PreferencesStyle::text;
using Kind = HistoryIssue::Kind;

constexpr int warningSymbolSize = 16;

// Qt makes push buttons inside a dialog auto-default, so Return typed in a number field could
// press one of them. Turning that off means these actions need a deliberate click or key press on
// the button.
QPushButton* rowButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

HistoryPreferencesPage::HistoryPreferencesPage(std::shared_ptr<SettingsStore> store,
                                               std::shared_ptr<PublishedHistory> history,
                                               std::shared_ptr<HistoryCommands> commands,
                                               std::function<void()> openHistory, QWidget* parent)
    : PreferencesFormPage(text(Texts::title), parent),
      store_(std::move(store)),
      history_(std::move(history)),
      commands_(std::move(commands)),
      openHistory_(std::move(openHistory)) {
    // Comes first so that the block is added to the form ahead of the limits; while it is hidden,
    // the layout gives it no space.
    buildProblemBlock();

    QWidget* itemsRow = PreferencesStyle::makeRow(this);
    PreferencesStyle::rowLayout(itemsRow)->addWidget(makeLabel(text(Texts::maximumItems), itemsRow));
    PreferencesStyle::rowLayout(itemsRow)->addStretch();
    // The row's title serves as both placeholder and accessible name here. Each field is paired
    // with the clamp function of its own setting, so the two must be changed together.
    maximumItems_ = new PreferencesNumberField(store_, store_->maxHistoryItems(), &SettingsStore::clamp,
                                               text(Texts::maximumItems), text(Texts::maximumItems), itemsRow);
    PreferencesStyle::rowLayout(itemsRow)->addWidget(maximumItems_);
    form()->addWidget(itemsRow);

    QWidget* storageRow = PreferencesStyle::makeRow(this);
    PreferencesStyle::rowLayout(storageRow)->addWidget(makeLabel(text(Texts::maximumStorage), storageRow));
    PreferencesStyle::rowLayout(storageRow)->addStretch();
    // The placeholder is just the unit, which would say too little to a screen reader, so the
    // accessible name is a separate text.
    maximumStorage_ =
        new PreferencesNumberField(store_, store_->maxHistoryStorageMB(), &SettingsStore::clampStorageMB,
                                   text(Texts::megabytes), text(Texts::maximumStorageAccessibility), storageRow);
    PreferencesStyle::rowLayout(storageRow)->addWidget(maximumStorage_);
    QLabel* megabytes = makeLabel(text(Texts::megabytes), storageRow);
    PreferencesStyle::makeSecondary(megabytes);
    PreferencesStyle::rowLayout(storageRow)->addWidget(megabytes);
    PreferencesStyle::rowLayout(storageRow)
        ->addWidget(new PreferencesHelpButton(text(Texts::maximumStorage),
                                              {PreferencesHelpItem::paragraph(text(Texts::storageHelp))}, storageRow));
    form()->addWidget(storageRow);

    QWidget* removalRow = PreferencesStyle::makeRow(this);
    automaticRemoval_ = new QCheckBox(text(Texts::automaticRemoval), removalRow);
    PreferencesStyle::rowLayout(removalRow)->addWidget(automaticRemoval_);
    PreferencesStyle::rowLayout(removalRow)
        ->addWidget(new PreferencesHelpButton(text(Texts::automaticRemoval),
                                              {PreferencesHelpItem::paragraph(text(Texts::ageHelp))}, removalRow));
    PreferencesStyle::rowLayout(removalRow)->addStretch();
    form()->addWidget(removalRow);
    // The binding supplies the initial check mark and writes clicks back to the setting. Its
    // subscription is kept in bindings_ so that it lasts as long as the page.
    bindings_.push_back(bindCheckable(automaticRemoval_, store_->historyAgeLimitEnabled()));

    // Kept as a member because refresh() enables or disables the row as a whole; Qt passes that on
    // to the labels and the field inside.
    ageRow_ = PreferencesStyle::makeRow(this);
    PreferencesStyle::rowLayout(ageRow_)->addWidget(makeLabel(text(Texts::removeOlderThan), ageRow_));
    PreferencesStyle::rowLayout(ageRow_)->addStretch();
    maximumAge_ =
        new PreferencesNumberField(store_, store_->maxHistoryAgeDays(), &SettingsStore::clampAgeDays,
                                   text(Texts::daysPlaceholder), text(Texts::maximumAgeAccessibility), ageRow_);
    PreferencesStyle::rowLayout(ageRow_)->addWidget(maximumAge_);
    QLabel* days = makeLabel(text(Texts::daysUnit), ageRow_);
    PreferencesStyle::makeSecondary(days);
    PreferencesStyle::rowLayout(ageRow_)->addWidget(days);
    form()->addWidget(ageRow_);

    manageHistory_ = addButton(text(Texts::manageHistory));
    connect(manageHistory_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, so without a callback the
        // click does nothing.
        if (openHistory_) openHistory_();
    });

    // Observed last, because refresh() dereferences the problem widgets and ageRow_, which must
    // exist before an observed value can lead to it. A further value read in refresh() needs its
    // own observe() here, or the page would miss its changes.
    observe(history_->issue());
    observe(history_->isLoadBlocked());
    observe(store_->historyAgeLimitEnabled());
}

void HistoryPreferencesPage::buildProblemBlock() {
    problemBlock_ = new QWidget(this);
    auto* column = new QVBoxLayout(problemBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(PreferencesStyle::rowSpacing);

    QWidget* titleRow = PreferencesStyle::makeRow(problemBlock_);
    auto* symbol = new QLabel(titleRow);
    const QColor red(0xd7, 0x3a, 0x32);
    // The size is in logical pixels and the ratio adds the detail: at a ratio of 2 the 16 by 16
    // symbol is drawn from 32 by 32 pixels.
    symbol->setPixmap(systemSymbolImage(SystemSymbol::exclamationmarkCircleFill, red)
                          .pixmap(QSize(warningSymbolSize, warningSymbolSize), devicePixelRatioF()));
    problemTitle_ = makeLabel({}, titleRow);
    PreferencesStyle::makeError(problemTitle_);
    PreferencesStyle::rowLayout(titleRow)->addWidget(symbol);
    // The stretch factor of 1 gives the title all the width that the symbol leaves.
    PreferencesStyle::rowLayout(titleRow)->addWidget(problemTitle_, 1);
    column->addWidget(titleRow);

    problemMessage_ = makeLabel({}, problemBlock_, PreferencesStyle::calloutScale, true);
    // Lets the user select the message and copy it elsewhere.
    problemMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(problemMessage_);

    dismissWarning_ = rowButton(text(Texts::dismissWarning), problemBlock_);
    // Only sends the command. The block stays until the history publishes a different issue value,
    // which brings the page to refresh().
    connect(dismissWarning_, &QPushButton::clicked, this, [this] { commands_->acknowledgeCaptureFailure(); });
    column->addWidget(dismissWarning_, 0, Qt::AlignLeft);
    retryStorage_ = rowButton(text(Texts::retryStorage), problemBlock_);
    connect(retryStorage_, &QPushButton::clicked, this, [this] { commands_->retryPersistence(); });
    column->addWidget(retryStorage_, 0, Qt::AlignLeft);

    // Shown by the load-blocked flag rather than by the issue's kind. As a child of the problem
    // block it also needs an issue to be seen: with the flag set and no issue, it stays out of
    // sight.
    archiveRow_ = PreferencesStyle::makeRow(problemBlock_);
    QPushButton* archive = rowButton(text(Texts::archiveStorage), archiveRow_);
    connect(archive, &QPushButton::clicked, this, [this] { commands_->archiveUnreadableHistory(); });
    PreferencesStyle::rowLayout(archiveRow_)->addWidget(archive);
    PreferencesStyle::rowLayout(archiveRow_)
        ->addWidget(new PreferencesHelpButton(text(Texts::archiveStorage),
                                              {PreferencesHelpItem::paragraph(text(Texts::archiveHelp))}, archiveRow_));
    PreferencesStyle::rowLayout(archiveRow_)->addStretch();
    column->addWidget(archiveRow_);

    showFolder_ = rowButton(text(Texts::showFolder), problemBlock_);
    connect(showFolder_, &QPushButton::clicked, this, [] {
        const QString folder = QString::fromStdString(HistoryStoragePaths::defaultBase().string());
        // fromLocalFile() builds a proper file URL; parsed as a URL string, a path containing "#"
        // or "%" would be misread.
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    column->addWidget(showFolder_, 0, Qt::AlignLeft);
    form()->addWidget(problemBlock_);
}

void HistoryPreferencesPage::refresh() {
    const std::optional<HistoryIssue>& issue = history_->issue().value();
    problemBlock_->setVisible(issue.has_value());
    // Without an issue the labels keep their last texts, which nobody sees because the block is
    // hidden.
    if (issue) {
        // Loading and writing share one title, and the message tells them apart. There is no
        // default branch, so a kind added later needs a case here, or the previous title would
        // remain.
        switch (issue->kind) {
            case Kind::capture:
                problemTitle_->setText(text(Texts::captureWarning));
                break;
            case Kind::read:
                problemTitle_->setText(text(Texts::readWarning));
                break;
            case Kind::load:
            case Kind::write:
                problemTitle_->setText(text(Texts::storageWarning));
                break;
        }
        problemMessage_->setText(QString::fromStdString(issue->message));
        // Only a capture failure can be acknowledged. The retry and folder buttons are not touched
        // here, so they show with every issue.
        dismissWarning_->setVisible(issue->kind == Kind::capture);
    }
    archiveRow_->setVisible(history_->isLoadBlocked().value());
    // Off keeps the number: it is the limit again when the removal is turned back on.
    ageRow_->setEnabled(store_->historyAgeLimitEnabled().value());
}

}  // namespace corvale
