/*
 * Looks dialogs up through DialogHost and works them with clicks and key events. The helpers for
 * confirmations build on each other: answerQuestionByKeys() first lets questionWithKeys() wait
 * until the keyboard focus is inside the question, then sends its keys to the focused widget and
 * waits until the dialog object is gone.
 */
#include "support/ui/dialog_probe.h"
#include "support/ui/ui_test_util.h"

#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace dialogprobe {

QWidget* openDialog(const QString& objectName) {
    // Searched from the back, so of two dialogs with one name the later in the host's list is
    // taken.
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

QWidget* questionWithKeys(int timeoutMs) {
    QWidget* question = nullptr;
    const bool up = QTest::qWaitFor(
        [&question] {
            question = DialogHost::instance().topDialog();
            if (!question || question->objectName() != QLatin1String("confirmDialog"))
                return false;
            // While no window of the application is active there is no focus widget, so activation
            // is asked for again at each poll.
            if (QApplication::activeWindow() != question->window())
                question->window()->activateWindow();
            QWidget* keys = QApplication::focusWidget();
            return keys && question->isAncestorOf(keys);
        },
        timeoutMs);
    return up ? question : nullptr;
}

bool answerQuestionByKeys(bool discard, int timeoutMs) {
    QPointer<QWidget> question = questionWithKeys(timeoutMs);
    if (!question)
        return false;
    if (discard) {
        auto* proceed = question->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        // At most ten Tabs: a button that the focus cannot reach ends in false, not in an endless
        // loop.
        for (int i = 0; proceed && i < 10 && QApplication::focusWidget() != proceed; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (!proceed || QApplication::focusWidget() != proceed)
            return false;
        QTest::keyClick(proceed, Qt::Key_Return);
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    return QTest::qWaitFor([&question] { return !question; }, timeoutMs);
}

} // namespace dialogprobe
