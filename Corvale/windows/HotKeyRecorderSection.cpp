/*
 * Shows one global shortcut with a button that records it, and redraws itself from shared state. A
 * click goes to the shared recorder, which is told the action; the result comes back through the
 * observed stores, and refresh() sets the texts and visibility from them. Since the stores are
 * shared, starting to record another action also updates this section, so at most the one whose
 * action matches shows the prompt.
 */
#include "Corvale/windows/HotKeyRecorderSection.h"

#include "Corvale/windows/PreferencesStyle.h"
#include "Corvale/windows/PreferencesTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvale {

namespace {

constexpr int minimumButtonWidth = 90;
constexpr int lineSpacing = 4;

namespace Texts = HotKeyRecorderSectionTexts;

}  // namespace

// The three services must not be null. The labels that depend on state are created empty and get
// their content from refresh().
HotKeyRecorderSection::HotKeyRecorderSection(ShortcutAction action, std::shared_ptr<SettingsStore> settings,
                                             std::shared_ptr<ShortcutSettingsStore> shortcuts,
                                             std::shared_ptr<ShortcutRecorder> recorder, std::optional<QString> title,
                                             QWidget* parent)
    : QWidget(parent),
      action_(action),
      settings_(std::move(settings)),
      shortcuts_(std::move(shortcuts)),
      recorder_(std::move(recorder)),
      title_(std::move(title)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(lineSpacing);
    auto* row = new QHBoxLayout;
    titleLabel_ = PreferencesStyle::makeLabel({}, this);
    button_ = new QPushButton(this);
    button_->setMinimumWidth(minimumButtonWidth);
    button_->setToolTip(PreferencesStyle::text(Texts::recordHelp));
    // Keys typed while recording are the shortcut, not presses of this button.
    button_->setAutoDefault(false);
    row->addWidget(titleLabel_);
    row->addStretch();
    row->addWidget(button_);
    column->addLayout(row);
    cancelHint_ =
        PreferencesStyle::makeLabel(PreferencesStyle::text(Texts::cancelHint), this, PreferencesStyle::captionScale);
    PreferencesStyle::makeSecondary(cancelHint_);
    column->addWidget(cancelHint_);
    errorLabel_ = PreferencesStyle::makeLabel({}, this, PreferencesStyle::captionScale, true);
    PreferencesStyle::makeError(errorLabel_);
    column->addWidget(errorLabel_);

    // One button both starts and cancels: the recorder decides from its own state, so the section
    // keeps no flag.
    connect(button_, &QPushButton::clicked, this, [this] { recorder_->toggle(action_); });
    // The observed values differ in type, hence the generic parameter. The value itself is ignored
    // because refresh() reads the stores again.
    const auto refreshOnChange = [this](const auto&) { refresh(); };
    // The values of both actions are observed, whichever one this section shows. A change to the
    // other action costs a refresh that leaves the texts as they were.
    observations_.push_back(shortcuts_->recordingAction().subscribe(refreshOnChange));
    observations_.push_back(shortcuts_->menuError().subscribe(refreshOnChange));
    observations_.push_back(shortcuts_->pasteError().subscribe(refreshOnChange));
    // The combinations themselves are settings.
    observations_.push_back(settings_->menuHotKey().subscribe(refreshOnChange));
    observations_.push_back(settings_->pasteHotKey().subscribe(refreshOnChange));
}

void HotKeyRecorderSection::setTitle(std::optional<QString> title) {
    title_ = std::move(title);
    refresh();
}

QString HotKeyRecorderSection::title() const {
    // The qualification is needed: inside the class, the plain name would find this method and not
    // the free function that names an action.
    return title_.value_or(QString::fromStdString(corvale::title(action_)));
}

void HotKeyRecorderSection::refresh() {
    titleLabel_->setText(title());
    // False when nothing is being recorded and also when another action is.
    const bool recording = shortcuts_->recordingAction().value() == action_;
    button_->setText(recording ? PreferencesStyle::text(Texts::recordPrompt)
                               : QString::fromStdString(shortcuts_->hotKey(action_).displayString));
    cancelHint_->setVisible(recording);
    const std::optional<std::string>& error = shortcuts_->error(action_);
    errorLabel_->setVisible(error.has_value());
    errorLabel_->setText(error ? QString::fromStdString(*error) : QString());
    // Spoken on its own, the error would not say which shortcut it concerns, so the accessible
    // name includes the title. It is emptied along with the text when the error is gone.
    errorLabel_->setAccessibleName(error ? PreferencesStyle::text(Texts::shortcutError, {title().toStdString(), *error})
                                         : QString());
}

}  // namespace corvale
