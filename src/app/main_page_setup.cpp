#include "main_page_setup.h"

#include "main_window.h"
#include "controller/main_page_controller.h"
#include "view/main/main_page.h"

namespace startup {

MainPage* installMainPage(MainWindow* window, bool isMainWindow, Preferences& prefs) {
    auto* page = new MainPage(new MainPageController(isMainWindow, prefs));
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setCentralWidget(page);
    page->start();
    return page;
}

} // namespace startup
