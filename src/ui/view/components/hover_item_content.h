#pragma once
// A full-width image-and-label row for popup menu entries; the label is stronger
// while the pointer is over it. Takes no clicks itself (the menu entry does).

#include <QWidget>

class QLabel;

class HoverableItemContent : public QWidget {
    Q_OBJECT
public:
    HoverableItemContent(QWidget* image, const QString& label, QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QLabel* labelWidget() const { return m_label; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void applyStyle();
    QLabel* m_label;
    bool m_hovered = false;
};
