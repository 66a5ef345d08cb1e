#pragma once
// Quitting in a test as the program's main window quits: the window its
// question is asked in, and a quit under way.

#include "util/app_quit.h"
#include "view/components/dialog_host.h"

#include <QObject>
#include <QTest>
#include <functional>
#include <QSignalSpy>
#include <QWidget>

namespace quittest {

// `window` as the quit's question needs it: 1000 × 700, the dialog layer on
// it with the program's confirmation, shown.
inline void askIn(QWidget& window) {
    window.resize(1000, 700);
    DialogHost::instance().attach(&window);
    installConfirmDialog();
    window.show();
}

// The main window quits with no other window of the program to ask, the kill
// setting read from `prefs`, and `closeApp` for the end of the program.
inline void quitWithoutOtherWindows(Preferences* prefs, std::function<QCoro::Task<void>(bool killRclone)> closeApp) {
    QuitDependencies& d = quitDependencies();
    d.server = [] { return nullptr; };
    d.prefs = [prefs] { return prefs; };
    d.closeApp = std::move(closeApp);
}

// The main window's quit (processMainAppQuit) with quitDependencies() as
// they are when it is made; it goes on while this lives.
class MainWindowQuit {
public:
    MainWindowQuit() : m_opened(&DialogHost::instance(), &DialogHost::dialogOpened) {
        QCoro::connect(processMainAppQuit(), &m_scope, [this](bool) { m_done = true; });
    }
    // How many dialogs it opened (its question the first).
    qsizetype questions() const { return m_opened.count(); }
    // Whether it asked its question within `ms`.
    bool asked(int ms = 30000) {
        return QTest::qWaitFor([this] { return m_opened.count() > 0; }, ms);
    }
    // Whether it has come to its end.
    bool done() const { return m_done; }

private:
    QSignalSpy m_opened;
    QObject m_scope;
    bool m_done = false;
};

} // namespace quittest
