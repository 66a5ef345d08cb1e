#pragma once

#include <QMainWindow>

// The window that holds the root view.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
