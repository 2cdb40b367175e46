/*
 * Builds two rows, each a check box with a help button, and binds each box to its own boolean
 * setting. After construction the page needs no code of its own: the bindings carry a click to the
 * store. Nothing here reads or changes stored content; the page only edits the two settings.
 */
#include "Corvale/windows/StoragePreferencesPage.h"

#include "Corvale/windows/PreferencesHelpButton.h"
#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"
#include "Corvale/windows/SettingBinding.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace corvale {

namespace {

namespace Texts = StoragePreferencesPageTexts;
namespace Help = PreferencesHelpButtonTexts;
using PreferencesStyle::text;

}  // namespace

StoragePreferencesPage::StoragePreferencesPage(std::shared_ptr<SettingsStore> store, QWidget* parent)
    : PreferencesFormPage(text(Texts::title), parent), store_(std::move(store)) {
    // Each row is a widget of its own that is parent to its check box and help button, so Qt
    // deletes them along with the row.
    QWidget* cacheRow = PreferencesStyle::makeRow(this);
    cacheFiles_ = new QCheckBox(text(Texts::cacheFiles), cacheRow);
    // The help takes the check box's label as its title, so the two cannot drift apart. The order
    // of the items is part of what the tests compare.
    cacheHelp_ = new PreferencesHelpButton(text(Texts::cacheFiles),
                                           {
                                               PreferencesHelpItem::section(text(Help::off), text(Texts::cacheOff)),
                                               PreferencesHelpItem::section(text(Help::on), text(Texts::cacheOn)),
                                               PreferencesHelpItem::note(text(Texts::links)),
                                           },
                                           cacheRow);
    PreferencesStyle::rowLayout(cacheRow)->addWidget(cacheFiles_);
    PreferencesStyle::rowLayout(cacheRow)->addWidget(cacheHelp_);
    PreferencesStyle::rowLayout(cacheRow)->addStretch();
    form()->addWidget(cacheRow);
    // The binding lasts as long as the returned subscription, so it has to be kept; dropping it
    // would cut the box off from its setting. bindings_ is the last member and therefore destroyed
    // first, while store_ and the check boxes, which the base class deletes later, still exist.
    bindings_.push_back(bindCheckable(cacheFiles_, store_->cacheSourceFiles()));

    QWidget* sensitiveRow = PreferencesStyle::makeRow(this);
    persistSensitiveContent_ = new QCheckBox(text(Texts::persistSensitiveContent), sensitiveRow);
    // The third section has its own heading from the shared help texts, beside the off and on
    // sections that both helps have.
    sensitiveHelp_ = new PreferencesHelpButton(
        text(Texts::persistSensitiveContent),
        {
            PreferencesHelpItem::section(text(Help::off), text(Texts::sensitiveOff)),
            PreferencesHelpItem::section(text(Help::on), text(Texts::sensitiveOn)),
            PreferencesHelpItem::section(text(Help::whenDisabled), text(Texts::sensitiveDisabled)),
        },
        sensitiveRow);
    PreferencesStyle::rowLayout(sensitiveRow)->addWidget(persistSensitiveContent_);
    PreferencesStyle::rowLayout(sensitiveRow)->addStretch();
    PreferencesStyle::rowLayout(sensitiveRow)->addWidget(sensitiveHelp_);
    form()->addWidget(sensitiveRow);
    bindings_.push_back(bindCheckable(persistSensitiveContent_, store_->persistSensitiveContent()));
}

}  // namespace corvale
