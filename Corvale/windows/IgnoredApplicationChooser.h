#pragma once

#include "Corvale/windows/IgnoredApplicationPicker.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvale {

class DesktopEntryCatalog;
class DesktopEntryIndex;

/// The dialog in which the user picks applications to ignore: a search field over the installed
/// applications of a desktop-entry catalogue (icon and name, sorted by name; entries that menus
/// leave out are not listed), several of which may be chosen, and a button that picks `.desktop`
/// files in a file dialog instead. Keyboard use: typing filters, the arrow keys move through the
/// list from the search field, Return adds, Escape cancels. The list follows the catalogue while
/// the dialog is open.
///
/// The completion is called exactly once: when the dialog closes (with the chosen rules, with an
/// empty list when it was cancelled or nothing was chosen, or with the error of the first chosen
/// file that gives no rule), or when it is destroyed unclosed (with an empty list). Main thread.
class IgnoredApplicationChooser final : public QDialog {
public:
    using Completion = std::function<void(IgnoredApplicationPicker::Selection<std::vector<IgnoredApplication>>)>;

    IgnoredApplicationChooser(std::shared_ptr<DesktopEntryCatalog> catalog, Completion completion,
                              QWidget* parent = nullptr);
    ~IgnoredApplicationChooser() override;

    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QListWidget* applicationList() const { return list_; }
    [[nodiscard]] QPushButton* chooseFileButton() const { return chooseFile_; }

    /// Closes the dialog with the rules of `files` (what the file dialog answered), or with the
    /// error of the first that gives none.
    void chooseFiles(const QStringList& files);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showApplications(const std::shared_ptr<const DesktopEntryIndex>& index);
    void applyFilter();
    void updateAddButton();
    void openFileDialog();
    void complete(IgnoredApplicationPicker::Selection<std::vector<IgnoredApplication>> selection);

    const std::shared_ptr<DesktopEntryCatalog> catalog_;
    Completion completion_;
    std::vector<IgnoredApplication> applications_;  // indexed by the list items' data
    std::optional<IgnoredApplicationPicker::Selection<std::vector<IgnoredApplication>>> fileSelection_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    Subscription catalogChanges_;  // last: ended before the widgets go
};

}  // namespace corvale
