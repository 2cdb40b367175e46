#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <vector>

namespace corvale {

/// One piece of the content of a help popover.
struct PreferencesHelpItem {
    enum class Kind {
        /// A title in the bold sub-headline style above its text (`PreferencesHelpSection`).
        section,
        /// A paragraph.
        text,
        /// A paragraph in the secondary style.
        note,
        /// A horizontal line.
        divider,
    };
    Kind kind = Kind::text;
    QString title;
    QString text;

    [[nodiscard]] static PreferencesHelpItem section(QString title, QString text) {
        return {Kind::section, std::move(title), std::move(text)};
    }
    [[nodiscard]] static PreferencesHelpItem paragraph(QString text) { return {Kind::text, {}, std::move(text)}; }
    [[nodiscard]] static PreferencesHelpItem note(QString text) { return {Kind::note, {}, std::move(text)}; }
    [[nodiscard]] static PreferencesHelpItem divider() { return {Kind::divider, {}, {}}; }

    bool operator==(const PreferencesHelpItem&) const = default;
};

/// The small frameless popup of a help button, a child of its button that goes with it: the title in the headline
/// style, then the content, leading edges aligned, 12 points apart, wrapped to their full height, 20 points of padding,
/// 320 points wide. A click outside it or Escape closes it.
class PreferencesHelpPopover final : public QFrame {
public:
    PreferencesHelpPopover(const QString& title, const std::vector<PreferencesHelpItem>& content,
                           QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

/// The borderless question-mark button beside a setting: its tool tip and accessible name are its
/// title; pressing it opens its help in a popover anchored under it, and pressing it again while the
/// popover is open closes it. The content can be replaced while the popover is closed.
///
/// Main thread only, as every widget.
class PreferencesHelpButton final : public QToolButton {
public:
    PreferencesHelpButton(QString title, std::vector<PreferencesHelpItem> content, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return title_; }
    void setContent(std::vector<PreferencesHelpItem> content) { content_ = std::move(content); }
    [[nodiscard]] const std::vector<PreferencesHelpItem>& content() const { return content_; }

    [[nodiscard]] bool isShowingHelp() const { return popover_ && popover_->isVisible(); }
    /// The open popover; none while the help is not shown.
    [[nodiscard]] PreferencesHelpPopover* popover() const { return isShowingHelp() ? popover_.data() : nullptr; }

    /// Opens the popover when it is closed, and closes it when it is open.
    void toggleHelp();

private:
    const QString title_;
    std::vector<PreferencesHelpItem> content_;
    QPointer<PreferencesHelpPopover> popover_;
};

}  // namespace corvale
