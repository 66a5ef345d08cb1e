// What switching the theme or the interface language costs the program's real
// main window (offscreen, over a real rclone, the first panel browsing a
// remote): the theme goes light → dark → light … and the language English →
// German → English …, as the settings page does, and the longest pass of the
// event loop from the switch until the window is quiet again is the stall the
// user sees. Measured on the main thread's processor clock, so that a busy
// machine does not inflate it; the worst of the switches is reported.
//
// NUVORA_BENCH_TABS opens that many more tabs in the first panel, each shown in
// turn (a user who keeps many tabs open); NUVORA_BENCH_SAVED_TABS stores that
// many tabs of the first panel before the window opens, as a user who quits with
// them open finds them at the next start (restored, not yet looked at); then
// open_window_ms is the wall time from the page's start until they are all in
// the strip and the shown tab lists its folder, and open_window_stall_ms the
// longest pass of the event loop meanwhile. NUVORA_BENCH_SWITCHES changes the 6
// switches of each kind.

#include "bench_support.h"
#include "controller/main_page_controller.h"
#include "controller/provider/settings_controller.h"
#include "main_page_setup.h"
#include "main_window.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "util/preferences.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/main/main_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QCoroTask>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Widgets given to deleteLater() go as in the program's own event loop (a
// loop run by processEvents() outside exec() never deletes them).
void deleteLaterOnes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        deleteLaterOnes();
    }
    return true;
}

// Runs `change` and then the event loop for `settleMs` of wall time; the
// longest single step (the change itself or one pass of the loop) in ms of
// this thread's processor time.
double worstStall(const std::function<void()>& change, int settleMs = 400) {
    double worst = 0;
    double t0 = threadCpuMs();
    change();
    worst = threadCpuMs() - t0;
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < settleMs) {
        t0 = threadCpuMs();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        deleteLaterOnes();
        worst = std::max(worst, threadCpuMs() - t0);
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's preferences in a temporary place (its tabs are stored there).
    QTemporaryDir home;
    qputenv("NUVORA_PREFS_FILE", (home.path() + QStringLiteral("/nuvora.ini")).toUtf8());
    QApplication app(argc, argv);
    const int extraTabs = qEnvironmentVariableIntValue("NUVORA_BENCH_TABS");
    const int savedTabs = qEnvironmentVariableIntValue("NUVORA_BENCH_SAVED_TABS");
    const int switches = qEnvironmentVariableIsSet("NUVORA_BENCH_SWITCHES")
                             ? std::max(2, qEnvironmentVariableIntValue("NUVORA_BENCH_SWITCHES"))
                             : 6;

    fileoptest::WorkServer work;
    if (!work.start() || !work.startTest()) {
        std::fprintf(stderr, "rclone did not start\n");
        return 1;
    }
    InstalledSettings settings;
    QCoro::waitFor(settings->loadSettings());
    settings->updateThemeMode(ThemeMode::light);
    settings->updateUILanguage(UILanguage::english);

    if (savedTabs > 0) {
        QStringList stored;
        for (int i = 0; i < savedTabs; ++i)
            stored << QStringLiteral("work/alias/null");
        Preferences::instance().setStringList(QStringLiteral("tabs_0"), stored);
    }

    auto window = std::make_unique<MainWindow>();
    MainPage* page = startup::installMainPage(window.get(), true, settings.prefs());
    bool loaded = false;
    QObject::connect(page->controller(), &MainPageController::controllersLoaded, [&] { loaded = true; });
    QElapsedTimer opening;
    opening.start();
    page->start();
    window->resize(1280, 800);
    window->show();
    const auto firstPanel = [&] { return dynamic_cast<ExplorerPanelView*>(explorerPanelKeys().currentState(0)); };
    const auto listShown = [&] {
        for (QLineEdit* f : window->findChildren<QLineEdit*>(QStringLiteral("pathField")))
            if (f->isVisible())
                return true;
        return false;
    };
    // The window is open once its first panel shows all the stored tabs and
    // one of them lists its folder; the longest pass of the loop meanwhile.
    double openStall = 0;
    const bool opened = waitUntil([&] {
        const double t0 = threadCpuMs();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        deleteLaterOnes();
        openStall = std::max(openStall, threadCpuMs() - t0);
        ExplorerPanelView* panel = firstPanel();
        return loaded && panel && panel->tabCount() >= savedTabs && (savedTabs == 0 || listShown());
    });
    const double openMs = double(opening.elapsed());
    if (!opened || !explorerPanelKeys().currentState(0)) {
        std::fprintf(stderr, "the window did not load\n");
        return 1;
    }
    for (int i = 0; i < 1 + extraTabs; ++i)
        explorerPanelKeys().currentState(0)->addTab(QStringLiteral("work"), QStringLiteral("alias"));
    if (!waitUntil(listShown)) {
        std::fprintf(stderr, "the first panel shows no remote\n");
        return 1;
    }
    // Settled: listings answered, layouts done.
    worstStall([] {}, 1500);
    std::printf("widgets in the window: %lld\n", static_cast<long long>(window->findChildren<QWidget*>().size()));

    // The worst and the summed stall of `switches` switches, each to the other setting.
    const auto switchBackAndForth = [&](const std::function<void(bool)>& switchTo) {
        std::pair<double, double> worstAndTotal{0, 0};
        for (int i = 0; i < switches; ++i) {
            const double stall = worstStall([&] { switchTo(i % 2 == 0); });
            worstAndTotal.first = std::max(worstAndTotal.first, stall);
            worstAndTotal.second += stall;
        }
        return worstAndTotal;
    };
    const auto [themeWorst, themeTotal] = switchBackAndForth(
        [&](bool other) { settings->updateThemeMode(other ? ThemeMode::dark : ThemeMode::light); });
    const auto [languageWorst, languageTotal] = switchBackAndForth(
        [&](bool other) { settings->updateUILanguage(other ? UILanguage::german : UILanguage::english); });
    std::printf("theme switch: worst %.1f ms, mean %.1f ms of %d\n", themeWorst, themeTotal / switches, switches);
    std::printf("language switch: worst %.1f ms, mean %.1f ms of %d\n", languageWorst, languageTotal / switches,
                switches);
    std::printf("tabs in the first panel: %d\n", firstPanel() ? firstPanel()->tabCount() : -1);
    std::printf("RESULT open_window_ms %.1f\n", openMs);
    std::printf("RESULT open_window_stall_ms %.1f\n", openStall);
    std::printf("RESULT theme_switch_ms %.1f\n", themeWorst);
    std::printf("RESULT language_switch_ms %.1f\n", languageWorst);

    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    work.stop();
    return 0;
}
