#pragma once

#include "view/root/nuvora.h"

// The window that holds the root view (one per process).
class MainWindow : public Nuvora {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
