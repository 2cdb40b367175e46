/*
 * Lets the user pick applications to ignore, either from a searchable list of installed ones or as
 * desktop files from a file dialog, and reports the choice through a completion callback. The list
 * is filled from a catalogue and rebuilt when that changes; the search text hides rows and drops
 * them from the selection. Accepting, cancelling and choosing files all lead through done(), which
 * works out the result and passes it to complete(). The callback is called once at most, and the
 * destructor calls it with an empty choice if nothing else has.
 */
#include "Corvale/windows/IgnoredApplicationChooser.h"

#include "Corvale/windows/ApplicationIcon.h"
#include "Corvale/windows/IgnoredApplicationPickerIntl.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/UnicodeText.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace corvale {

namespace {

constexpr int dialogWidth = 420;
constexpr int dialogHeight = 460;
constexpr int iconSize = 24;
// Holds an item's position in applications_, which done() uses to get back from a row to its
// application.
constexpr int applicationRole = Qt::UserRole;

// The length is passed along because a string view need not end in a null character.
QString qString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// `catalog` may be null: the list then stays empty, and applications can still be chosen as files.
IgnoredApplicationChooser::IgnoredApplicationChooser(std::shared_ptr<DesktopEntryCatalog> catalog,
                                                     Completion completion, QWidget* parent)
    : QDialog(parent), catalog_(std::move(catalog)), completion_(std::move(completion)) {
    setWindowTitle(IgnoredApplicationPickerIntl::title());
    resize(dialogWidth, dialogHeight);

    auto* column = new QVBoxLayout(this);
    auto* message = new QLabel(IgnoredApplicationPickerIntl::message(), this);
    message->setWordWrap(true);
    column->addWidget(message);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(IgnoredApplicationPickerIntl::search());
    search_->setAccessibleName(IgnoredApplicationPickerIntl::search());
    search_->setClearButtonEnabled(true);
    // Sends the field's key presses through eventFilter() first, which passes the keys for moving
    // up and down to the list.
    search_->installEventFilter(this);
    column->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("installedApplications"));
    list_->setAccessibleName(IgnoredApplicationPickerIntl::installedApplications());
    // Several applications can be added in one go.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(iconSize, iconSize));
    list_->setUniformItemSizes(true);
    column->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout();
    chooseFile_ = new QPushButton(IgnoredApplicationPickerIntl::chooseFile(), this);
    // Return in the search field is meant for the Add button, the default one, so this button and
    // Cancel must not claim it.
    chooseFile_->setAutoDefault(false);
    buttons->addWidget(chooseFile_);
    buttons->addStretch();
    auto* cancel = new QPushButton(IgnoredApplicationPickerIntl::cancel(), this);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    add_ = new QPushButton(IgnoredApplicationPickerIntl::add(), this);
    add_->setDefault(true);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { updateAddButton(); });
    // Activating a row, as by a double click, accepts the dialog with everything that is selected.
    connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });
    connect(add_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chooseFile_, &QPushButton::clicked, this, [this] { openFileDialog(); });

    if (catalog_) {
        showApplications(catalog_->index());
        // The catalogue calls on its own queue; the list is rebuilt on the main thread. A call queued
        // for a dialog that is gone is dropped with it.
        catalogChanges_ = catalog_->observeIndexChanges([this] {
            QMetaObject::invokeMethod(
                this, [this] { showApplications(catalog_->index()); }, Qt::QueuedConnection);
        });
    }
    updateAddButton();
    search_->setFocus();
}

// The subscription ends first, so the catalogue no longer calls into a dialog that is being
// destroyed. If the dialog goes away without passing through done(), the caller still gets an
// empty choice; after done() the call has no effect.
IgnoredApplicationChooser::~IgnoredApplicationChooser() {
    catalogChanges_.reset();
    complete(std::vector<IgnoredApplication>{});
}

// Replaces the whole list. The selection is carried over by identifier, which the tool tips hold,
// because the items and their positions do not survive the rebuild. A null index leaves the list
// empty.
void IgnoredApplicationChooser::showApplications(const std::shared_ptr<const DesktopEntryIndex>& index) {
    QSet<QString> selected;
    for (const QListWidgetItem* item : list_->selectedItems())
        selected.insert(item->toolTip());
    applications_.clear();
    list_->clear();
    if (index == nullptr) return;
    for (const DesktopEntry& entry : index->entries()) {
        // Entries that menus leave out are helpers and settings panels, not what users look for;
        // their files can still be chosen.
        if (entry.noDisplay) continue;
        // Entries that the picker does not turn into an application are left out.
        if (std::optional<IgnoredApplication> application = IgnoredApplicationPicker::application(entry)) {
            applications_.push_back(*std::move(application));
        }
    }
    std::ranges::sort(applications_, [](const IgnoredApplication& left, const IgnoredApplication& right) {
        // Without regard to case, as people read names; the same in every locale, as tests need.
        const int order = QString::compare(qString(left.name()), qString(right.name()), Qt::CaseInsensitive);
        // Equal names fall back to the identifier, so two applications both called "Terminal" keep
        // the same order in every rebuild.
        return order != 0 ? order < 0 : left.bundleIdentifier() < right.bundleIdentifier();
    });
    const QColor tint = palette().color(QPalette::PlaceholderText);
    // Positions are taken after sorting. From here on applications_ must not be reordered without
    // rebuilding the items, or a row would stand for another application.
    for (std::size_t position = 0; position < applications_.size(); ++position) {
        const IgnoredApplication& application = applications_[position];
        const DesktopEntry* entry = index->entry(application.bundleIdentifier());
        // A name with line breaks would need a taller row, while the list is told that its rows
        // are equally high.
        auto* item = new QListWidgetItem(applicationIcon(entry != nullptr ? entry->icon : std::string(), tint),
                                         qString(newlinesReplacedBySpaces(application.name())), list_);
        item->setToolTip(qString(application.bundleIdentifier()));
        item->setData(applicationRole, static_cast<qulonglong>(position));
        // Works because the item was already put into the list by its constructor; selecting has
        // no effect on an item outside one.
        if (selected.contains(item->toolTip())) item->setSelected(true);
    }
    // New items start out visible, so the current search text has to be applied again.
    applyFilter();
}

// Shows the rows whose name or identifier contains the trimmed search text, without regard to
// case. Text of spaces alone trims to nothing and shows every row.
void IgnoredApplicationChooser::applyFilter() {
    const QString wanted = search_->text().trimmed();
    QListWidgetItem* firstShown = nullptr;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        const bool shown = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive) ||
                           item->toolTip().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        // What cannot be seen is not added.
        if (!shown) item->setSelected(false);
        if (shown && firstShown == nullptr) firstShown = item;
    }
    // Typing and then Return adds the best match without a trip to the list.
    if (list_->selectedItems().isEmpty() && firstShown != nullptr && !wanted.isEmpty()) {
        // Making an item current also selects it in this selection mode.
        list_->setCurrentItem(firstShown);
    }
    updateAddButton();
}

// Hidden rows need no check here, since applyFilter() deselects them.
void IgnoredApplicationChooser::updateAddButton() { add_->setEnabled(!list_->selectedItems().isEmpty()); }

bool IgnoredApplicationChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            // The list moves while the search field keeps the focus, so typing goes on filtering.
            QApplication::sendEvent(list_, event);
            // Marks the key as handled, so the search field does not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void IgnoredApplicationChooser::openFileDialog() {
    const std::vector<std::filesystem::path> folders =
        catalog_ ? catalog_->dataFolders() : DesktopEntryCatalog::defaultDataFolders();
    const std::optional<std::filesystem::path> start = IgnoredApplicationPicker::startFolder(folders);
    // The dialog is opened without blocking and deletes itself when closed, so this method returns
    // before anything is chosen. The files arrive later in chooseFiles(); closing the file dialog
    // without a choice leaves this one open.
    auto* dialog = new QFileDialog(this, IgnoredApplicationPickerIntl::title(),
                                   start ? QFile::decodeName(start->native().c_str()) : QString(),
                                   IgnoredApplicationPickerIntl::fileFilter());
    dialog->setObjectName(QStringLiteral("desktopFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, IgnoredApplicationPickerIntl::add());
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) { chooseFiles(files); });
    dialog->open();
}

// Turns the files into applications and closes the dialog with them. An empty list is ignored and
// the dialog stays open.
void IgnoredApplicationChooser::chooseFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    std::vector<std::filesystem::path> paths;
    paths.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files)
        paths.emplace_back(QFile::encodeName(file).toStdString());
    const std::vector<std::filesystem::path> folders =
        catalog_ ? catalog_->dataFolders() : DesktopEntryCatalog::defaultDataFolders();
    // Has to be stored before accept(), which leads straight into done(), where a stored file
    // choice takes the place of the list's selection.
    fileSelection_ = IgnoredApplicationPicker::applications(paths, folders);
    accept();
}

// accept() and reject() both end here. The caller gets the result before the base class closes the
// dialog and emits its signals.
void IgnoredApplicationChooser::done(int result) {
    if (fileSelection_) {
        // Taking the value out leaves the member empty, so a file choice is used up by one call.
        complete(*std::exchange(fileSelection_, std::nullopt));
    } else if (result == QDialog::Accepted) {
        std::vector<IgnoredApplication> chosen;
        for (int row = 0; row < list_->count(); ++row) {
            const QListWidgetItem* item = list_->item(row);
            // Rows are read from top to bottom, so the choice comes in list order and not in the
            // order of clicking.
            if (!item->isSelected() || item->isHidden()) continue;
            chosen.push_back(applications_.at(item->data(applicationRole).toULongLong()));
        }
        complete(std::move(chosen));
    } else {
        complete(std::vector<IgnoredApplication>{});
    }
    QDialog::done(result);
}

void IgnoredApplicationChooser::complete(
    IgnoredApplicationPicker::Selection<std::vector<IgnoredApplication>> selection) {
    // The callback is taken out before it is called. If it closes or deletes the dialog, or done()
    // runs again, the next call finds nothing and does nothing.
    if (Completion completion = std::exchange(completion_, nullptr)) completion(std::move(selection));
}

}  // namespace corvale
