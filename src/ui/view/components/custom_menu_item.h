#pragma once
// A tab label of the ribbon's tab strip.

#include <QWidget>
#include <functional>

class CustomMenuItem : public QWidget {
    Q_OBJECT
public:
    CustomMenuItem(const QString& label, bool isSelected, std::function<void()> onTap, int width,
                   QWidget* parent = nullptr);

    QColor backgroundColor() const;
    QColor labelColor() const;
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    int m_width;
    bool m_hovered = false;
};
