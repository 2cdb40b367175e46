#include "Corvale/windows/IgnoredApplicationPicker.h"

#include "Corvale/windows/IgnoredApplicationChooser.h"
#include "Corvale/windows/IgnoredApplicationPickerIntl.h"
#include "CorvaleCore/platform/xdg/DesktopEntryCatalog.h"
#include "CorvaleCore/runtime/UnicodeText.h"
#include "CorvaleCore/runtime/Utf8.h"

#include <QApplication>
#include <QFile>

#include <utility>

namespace corvale {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view desktopExtension = ".desktop";

// The file name without its extension, as the user sees it: file names need not be UTF-8, the
// message must be.
std::string shownStem(const fs::path& file) { return QFile::decodeName(file.stem().native().c_str()).toStdString(); }

tl::unexpected<IgnoredApplicationPicker::SelectionError> invalid(const fs::path& file) {
    return tl::unexpected(IgnoredApplicationPicker::SelectionError{
        IgnoredApplicationPicker::SelectionError::Kind::invalidApplication, shownStem(file)});
}

// The desktop-file id: relative to the applications folder that holds the file, when one does, so
// that the rule names what the workspace reports for the running application.
std::string desktopId(const fs::path& file, const std::vector<fs::path>& dataFolders) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    if (!error) {
        for (const fs::path& dataFolder : dataFolders) {
            const fs::path relative = absolute.lexically_relative((dataFolder / "applications").lexically_normal());
            if (!relative.empty() && *relative.begin() != ".." && *relative.begin() != ".") {
                return DesktopEntryCatalog::desktopFileId(relative);
            }
        }
    }
    return DesktopEntryCatalog::desktopFileId(file.filename());
}

// The rule for a parsed entry; `fallbackName` names it when its own name is blank or not UTF-8.
std::optional<IgnoredApplication> rule(std::string_view id, std::string_view name, std::string_view fallbackName) {
    // A rule that cannot be written as JSON would keep every later change of the list from being saved.
    if (!isValidUtf8(id) || trimmingWhitespaceAndNewlines(id).empty()) return std::nullopt;
    std::string_view shown = isValidUtf8(name) ? trimmingWhitespaceAndNewlines(name) : std::string_view();
    if (shown.empty()) shown = trimmingWhitespaceAndNewlines(fallbackName);
    if (!isValidUtf8(shown) || shown.empty()) return std::nullopt;
    return IgnoredApplication(id, std::string(shown), IgnoredApplication::Condition::foreground);
}

}  // namespace

std::string IgnoredApplicationPicker::SelectionError::localizedDescription() const {
    return IgnoredApplicationPickerIntl::invalidApplication(name).toStdString();
}

IgnoredApplicationPicker::Selection<IgnoredApplication> IgnoredApplicationPicker::application(
    const fs::path& file, const std::vector<fs::path>& dataFolders) {
    if (file.extension().native() != desktopExtension) return invalid(file);
    const std::optional<std::string> text = readDesktopFile(file);
    if (!text) return invalid(file);
    const std::string id = desktopId(file, dataFolders);
    const std::optional<DesktopEntry> entry = parseDesktopEntry(*text, id, messagesLocale());
    // A hidden entry stands for a deleted application.
    if (!entry || entry->hidden) return invalid(file);
    std::optional<IgnoredApplication> result = rule(entry->id, entry->name, shownStem(file));
    if (!result) return invalid(file);
    return *std::move(result);
}

IgnoredApplicationPicker::Selection<std::vector<IgnoredApplication>> IgnoredApplicationPicker::applications(
    const std::vector<fs::path>& files, const std::vector<fs::path>& dataFolders) {
    std::vector<IgnoredApplication> rules;
    rules.reserve(files.size());
    for (const fs::path& file : files) {
        Selection<IgnoredApplication> chosen = application(file, dataFolders);
        if (!chosen) return tl::unexpected(chosen.error());
        rules.push_back(*std::move(chosen));
    }
    return rules;
}

std::optional<IgnoredApplication> IgnoredApplicationPicker::application(const DesktopEntry& entry) {
    if (entry.hidden) return std::nullopt;
    return rule(entry.id, entry.name, entry.id);
}

std::optional<fs::path> IgnoredApplicationPicker::startFolder(const std::vector<fs::path>& dataFolders) {
    if (dataFolders.empty()) return std::nullopt;
    std::vector<fs::path> order(dataFolders.begin() + 1, dataFolders.end());
    order.push_back(dataFolders.front());
    for (const fs::path& folder : order) {
        std::error_code error;
        if (fs::is_directory(folder / "applications", error)) return folder / "applications";
    }
    return std::nullopt;
}

QWidget* IgnoredApplicationPicker::chooseApplications(
    const std::shared_ptr<DesktopEntryCatalog>& catalog, QWidget* requester,
    std::function<void(Selection<std::vector<IgnoredApplication>>)> completion) {
    // The page's own window first: the active window may be another of the application's.
    QWidget* window =
        requester != nullptr && requester->window()->isVisible() ? requester->window() : QApplication::activeWindow();
    auto* chooser = new IgnoredApplicationChooser(catalog, std::move(completion), window);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // As a sheet on the window in front, so that it stays with it; else a window of its own.
    chooser->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    chooser->open();
    return chooser;
}

}  // namespace corvale
