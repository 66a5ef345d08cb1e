#pragma once
// A tab label of the ribbon's tab strip. A page tab to assistive technology;
// Tab reaches it, Left and Right move to its neighbours, Space and Return
// select it (a click leaves the focus where it was).

#include <QAbstractButton>
#include <functional>

class CustomMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    CustomMenuItem(const QString& label, bool isSelected, std::function<void()> onTap, int width,
                   QWidget* parent = nullptr);

    QColor backgroundColor() const;
    QColor labelColor() const;
    bool isHovered() const { return m_hovered; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString m_label;
    bool m_selected;
    std::function<void()> m_onTap;
    int m_width;
    bool m_hovered = false;
};
