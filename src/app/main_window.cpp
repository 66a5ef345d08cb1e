#include "main_window.h"

#include "model/global.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Nuvora ") + Global::appVersion());
    resize(1024, 768);
}
