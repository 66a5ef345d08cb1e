/*
 * Constructs the window entirely through its root view base, forwarding only the parent.
 */
#include "main_window.h"

MainWindow::MainWindow(QWidget* parent) : Nuvora(nullptr, nullptr, parent) {}
