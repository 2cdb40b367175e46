/*
 * Declares a form page that reads published history state, edits the limits in the settings store
 * and sends repair commands. Reading and commanding go through two separate interfaces, so a click
 * takes effect on the page only once the published state changes. The page shares ownership of
 * these services, while its widgets belong to their Qt parents.
 */
#pragma once

#include "Corvale/windows/PreferencesFormPage.h"
#include "CorvaleCore/history/HistoryCommands.h"
#include "CorvaleCore/history/PublishedHistory.h"
#include "CorvaleCore/settings/SettingsStore.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace corvale {

class PreferencesHelpButton;
class PreferencesNumberField;

/// The History page: the history's current problem with what can be done about it, the limits by
/// count, by disk space and by age, and the way to the history window.
///
/// Main thread only, as every widget.
class HistoryPreferencesPage final : public PreferencesFormPage {
public:
    // The store and the history are dereferenced during construction and the commands on a click,
    // so none of the three may be null. One object may serve as both history and commands.
    // `openHistory` may be empty.
    HistoryPreferencesPage(std::shared_ptr<SettingsStore> store, std::shared_ptr<PublishedHistory> history,
                           std::shared_ptr<HistoryCommands> commands, std::function<void()> openHistory,
                           QWidget* parent = nullptr);

    // The accessors lend out widgets that the page's widget tree owns; the pointers are not to be
    // deleted or kept beyond the page.
    [[nodiscard]] QWidget* problemBlock() const { return problemBlock_; }
    [[nodiscard]] QLabel* problemTitle() const { return problemTitle_; }
    [[nodiscard]] QLabel* problemMessage() const { return problemMessage_; }
    [[nodiscard]] QPushButton* dismissWarning() const { return dismissWarning_; }
    [[nodiscard]] QPushButton* retryStorage() const { return retryStorage_; }
    [[nodiscard]] QWidget* archiveRow() const { return archiveRow_; }
    [[nodiscard]] QPushButton* showFolder() const { return showFolder_; }
    [[nodiscard]] PreferencesNumberField* maximumItems() const { return maximumItems_; }
    [[nodiscard]] PreferencesNumberField* maximumStorage() const { return maximumStorage_; }
    [[nodiscard]] QCheckBox* automaticRemoval() const { return automaticRemoval_; }
    [[nodiscard]] QWidget* ageRow() const { return ageRow_; }
    [[nodiscard]] PreferencesNumberField* maximumAge() const { return maximumAge_; }
    [[nodiscard]] QPushButton* manageHistory() const { return manageHistory_; }

protected:
    // Recomputes everything from current values instead of applying a change, so it may run
    // repeatedly and for any of the observed values.
    void refresh() override;

private:
    void buildProblemBlock();

    const std::shared_ptr<SettingsStore> store_;
    const std::shared_ptr<PublishedHistory> history_;
    const std::shared_ptr<HistoryCommands> commands_;
    const std::function<void()> openHistory_;
    QWidget* problemBlock_ = nullptr;
    QLabel* problemTitle_ = nullptr;
    QLabel* problemMessage_ = nullptr;
    QPushButton* dismissWarning_ = nullptr;
    QPushButton* retryStorage_ = nullptr;
    QWidget* archiveRow_ = nullptr;
    QPushButton* showFolder_ = nullptr;
    // This and the widgets below are assigned in the constructor's body, after buildProblemBlock()
    // has run, so that method must not read them.
    PreferencesNumberField* maximumItems_;
    PreferencesNumberField* maximumStorage_;
    QCheckBox* automaticRemoval_;
    QWidget* ageRow_;
    PreferencesNumberField* maximumAge_;
    QPushButton* manageHistory_;
    // Declared last, hence destroyed first: the subscriptions end while the store is still held
    // and before the base class deletes the checkbox.
    std::vector<Subscription> bindings_;
};

}  // namespace corvale
