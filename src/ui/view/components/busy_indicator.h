#pragma once
// A small circular progress indicator in the theme's primary colour, turning
// while it is shown.

#include <QWidget>

class QTimer;

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr, int size = 36);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer* m_timer;
    int m_angle = 0;
};
