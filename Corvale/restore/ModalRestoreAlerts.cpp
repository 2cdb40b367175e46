#include "Corvale/restore/ModalRestoreAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvale {

RestoreAlertPresenter modalRestoreAlerts() {
    return [](const RestoreAlert& alert) -> std::size_t {
        QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(alert.message));
        box.setWindowModality(Qt::ApplicationModal);
        box.setInformativeText(QString::fromStdString(alert.informativeText));
        // One role for all, so every desktop's button layout keeps them in the order asked for.
        std::vector<QPushButton*> buttons;
        for (const std::string& title : alert.buttons)
            buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
        if (buttons.empty()) {
            box.setStandardButtons(QMessageBox::Ok);
        } else {
            // The first button is the safe answer, also for Return and Escape.
            box.setDefaultButton(buttons.front());
            box.setEscapeButton(buttons.front());
        }
        box.exec();
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            if (box.clickedButton() == buttons[index]) return index;
        }
        return 0;
    };
}

}  // namespace corvale
