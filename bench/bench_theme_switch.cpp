// What switching the theme or the interface language costs the program's real
// main window (offscreen, over a real rclone, the first panel browsing a
// remote): the theme goes light → dark → light … and the language English →
// German → English …, as the settings page does, and the longest pass of the
// event loop from the switch until the window is quiet again is the stall the
// user sees. Measured on the main thread's processor clock, so that a busy
// machine does not inflate it; the worst of the switches is reported.
//
// NUVORA_BENCH_TABS opens that many more tabs in the first panel (a user who
// keeps many tabs open); NUVORA_BENCH_SWITCHES changes the 6 switches of each kind.

#include "bench_support.h"
#include "controller/main_page_controller.h"
#include "controller/provider/settings_controller.h"
#include "main_page_setup.h"
#include "main_window.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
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

bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

    auto window = std::make_unique<MainWindow>();
    MainPage* page = startup::installMainPage(window.get(), true, settings.prefs());
    bool loaded = false;
    QObject::connect(page->controller(), &MainPageController::controllersLoaded, [&] { loaded = true; });
    page->start();
    window->resize(1280, 800);
    window->show();
    if (!waitUntil([&] { return loaded && explorerPanelKeys().currentState(0); })) {
        std::fprintf(stderr, "the window did not load\n");
        return 1;
    }
    for (int i = 0; i < 1 + extraTabs; ++i)
        explorerPanelKeys().currentState(0)->addTab(QStringLiteral("work"), QStringLiteral("alias"));
    const auto pathFieldShown = [&] {
        for (QLineEdit* f : window->findChildren<QLineEdit*>(QStringLiteral("pathField")))
            if (f->isVisible())
                return true;
        return false;
    };
    if (!waitUntil(pathFieldShown)) {
        std::fprintf(stderr, "the first panel shows no remote\n");
        return 1;
    }
    // Settled: listings answered, layouts done.
    worstStall([] {}, 1500);
    std::printf("widgets in the window: %lld\n", static_cast<long long>(window->findChildren<QWidget*>().size()));

    double themeWorst = 0;
    double themeTotal = 0;
    for (int i = 0; i < switches; ++i) {
        const ThemeMode mode = i % 2 == 0 ? ThemeMode::dark : ThemeMode::light;
        const double stall = worstStall([&] { settings->updateThemeMode(mode); });
        themeWorst = std::max(themeWorst, stall);
        themeTotal += stall;
    }
    double languageWorst = 0;
    double languageTotal = 0;
    for (int i = 0; i < switches; ++i) {
        const UILanguage language = i % 2 == 0 ? UILanguage::german : UILanguage::english;
        const double stall = worstStall([&] { settings->updateUILanguage(language); });
        languageWorst = std::max(languageWorst, stall);
        languageTotal += stall;
    }
    std::printf("theme switch: worst %.1f ms, mean %.1f ms of %d\n", themeWorst, themeTotal / switches, switches);
    std::printf("language switch: worst %.1f ms, mean %.1f ms of %d\n", languageWorst, languageTotal / switches,
                switches);
    std::printf("RESULT theme_switch_ms %.1f\n", themeWorst);
    std::printf("RESULT language_switch_ms %.1f\n", languageWorst);

    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    work.stop();
    return 0;
}
