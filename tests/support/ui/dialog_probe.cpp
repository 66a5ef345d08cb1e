#include "support/ui/dialog_probe.h"
#include "support/ui/ui_test_util.h"

#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace dialogprobe {

QWidget* openDialog(const QString& objectName) {
    const QList<QWidget*> all = DialogHost::instance().openDialogs();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->objectName() == objectName)
            return *it;
    return nullptr;
}

QString dialogText(QWidget* dialog) {
    QStringList out;
    if (dialog)
        for (QLabel* l : dialog->findChildren<QLabel*>(QStringLiteral("dialogText")))
            out << l->text();
    return out.join(QLatin1Char('\n'));
}

bool press(QWidget* w) {
    if (!w)
        return false;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->click();
        return true;
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    return true;
}

bool press(QWidget* parent, const QString& objectName) {
    return parent && press(parent->findChild<QWidget*>(objectName));
}

void closeAll() {
    uitest::closeAllDialogs();
}

} // namespace dialogprobe
