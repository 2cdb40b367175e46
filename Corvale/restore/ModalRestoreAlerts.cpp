#include "Corvale/restore/ModalRestoreAlerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvale {

RestoreAlertPresenter modalRestoreAlerts() {
    return [](const RestoreAlert& alert) -> std::size_t {
        QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(alert.message));
        box.setWindowModality(Qt::ApplicationModal);
        box.setInformativeText(QString::fromStdString(alert.informativeText));
        // Each button in its role, which the desktop's button layout places: the safe answer
        // accepts, the destructive one is marked so, any other is an action.
        std::vector<QPushButton*> buttons;
        for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
            const QMessageBox::ButtonRole role = index == 0                         ? QMessageBox::AcceptRole
                                                 : index == alert.destructiveButton ? QMessageBox::DestructiveRole
                                                                                    : QMessageBox::ActionRole;
            buttons.push_back(box.addButton(QString::fromStdString(alert.buttons[index]), role));
        }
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
