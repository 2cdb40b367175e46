/*
 * Joins a check box and a Boolean setting through two handlers, one for each direction.
 */
#include "Corvale/windows/SettingBinding.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSignalBlocker>

namespace corvale {

Subscription bindCheckable(QAbstractButton* box, Setting<bool>& setting) {
    box->setCheckable(true);
    QObject::connect(box, &QAbstractButton::toggled, box, [&setting](bool checked) {
        if (checked != setting.value()) setting.set(checked);
    });
    return setting.subscribe([box = QPointer<QAbstractButton>(box)](bool value) {
        if (!box) return;
        // Without the blocker, setChecked could emit toggled and start the write handler from
        // inside a notification.
        const QSignalBlocker blocker(box);
        box->setChecked(value);
    });
}

}  // namespace corvale
