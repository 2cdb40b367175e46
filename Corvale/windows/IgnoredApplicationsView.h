#pragma once

#include "Corvale/windows/IgnoredApplicationPicker.h"
#include "CorvaleCore/runtime/Subscription.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvale {

class DesktopEntryCatalog;
class IgnoredApplicationRow;
class PreferencesHelpButton;
class SettingsStore;

/// The editor of the ignored applications, a page of the preferences window: a header with the
/// title and a help button, the list of the store's rules (one `IgnoredApplicationRow` each, in
/// list order; "empty" when there are none) in a scroll area sized by `IgnoredApplicationsLayout`,
/// and a footer with the "add" button and the last error of adding. "add" opens the chooser
/// (`IgnoredApplicationPicker::chooseApplications`); `.desktop` files dropped anywhere on the page
/// are added too. A selection or drop of which one file gives no rule adds nothing and names that
/// file. Every change goes through the settings store, which saves it at once; the list redraws on
/// every change of the store's rules, whoever made it.
///
/// The page takes at most `maximumHeight` points, its 20-point padding included; the list scrolls
/// within what is left. Icons come from `catalog`, whose entries also fill the chooser. Where the
/// desktop does not tell which application is in front, a note under the title says that rules
/// about the application in front cannot apply there. Main thread.
class IgnoredApplicationsView final : public QWidget {
public:
    IgnoredApplicationsView(std::shared_ptr<SettingsStore> store, int maximumHeight,
                            std::shared_ptr<DesktopEntryCatalog> catalog, bool desktopTellsFrontApplication = true,
                            QWidget* parent = nullptr);
    ~IgnoredApplicationsView() override;

    /// The page's height limit changed (the window's maximum content height did).
    void setMaximumPageHeight(int maximumHeight);
    [[nodiscard]] int maximumPageHeight() const { return maximumHeight_; }

    /// Whether the chooser is showing; "add" is disabled meanwhile.
    [[nodiscard]] bool isChoosingApplications() const { return chooser_ != nullptr; }
    /// Whether a drag hovers over the page.
    [[nodiscard]] bool isDropTargeted() const { return isDropTargeted_; }
    /// The message of the last failed adding, until the next press of "add" or successful drop.
    [[nodiscard]] const std::optional<QString>& selectionError() const { return selectionError_; }

    /// The chooser while it shows, else nothing.
    [[nodiscard]] QWidget* chooser() const { return chooser_; }
    [[nodiscard]] QPushButton* addButton() const { return add_; }
    [[nodiscard]] QScrollArea* listArea() const { return listArea_; }
    /// The note that the desktop does not tell which application is in front; nothing where it does.
    [[nodiscard]] QLabel* frontUnknownNote() const { return frontUnknownNote_; }
    /// The rows shown, in list order.
    [[nodiscard]] std::vector<IgnoredApplicationRow*> rows() const { return rows_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader(bool desktopTellsFrontApplication);
    QWidget* makeFooter();
    void showRules(const std::vector<IgnoredApplication>& rules);
    void refreshIcons();
    void updateListHeight();
    void chooseApplications();
    void setSelectionError(std::optional<QString> message);
    void setDropTargeted(bool targeted);

    const std::shared_ptr<SettingsStore> store_;
    const std::shared_ptr<DesktopEntryCatalog> catalog_;
    int maximumHeight_ = 0;
    bool isDropTargeted_ = false;
    std::optional<QString> selectionError_;
    QPointer<QWidget> chooser_;
    QWidget* header_ = nullptr;
    QWidget* footer_ = nullptr;
    PreferencesHelpButton* help_ = nullptr;
    QLabel* frontUnknownNote_ = nullptr;
    QScrollArea* listArea_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* error_ = nullptr;
    std::vector<IgnoredApplicationRow*> rows_;
    std::vector<IgnoredApplication> rules_;
    Subscription rulesSubscription_;
    Subscription catalogChanges_;
};

}  // namespace corvale
