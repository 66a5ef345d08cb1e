#pragma once
// A command button of the ribbon: icon (optionally turned a quarter), 8 pixels,
// and a one-line label cut with an ellipsis.

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <optional>

class CustomMainMenuButton : public QWidget {
    Q_OBJECT
public:
    CustomMainMenuButton(const QIcon& icon, const QString& label, std::function<void()> onPressed, bool rotateIcon,
                         std::optional<QColor> backgroundColor = std::nullopt,
                         std::optional<QColor> overlayColor = std::nullopt, QWidget* parent = nullptr);

    QColor backgroundColor() const;
    QColor overlayColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QFont labelFont() const;

    QIcon m_icon;
    QString m_label;
    std::function<void()> m_onPressed;
    bool m_rotate;
    std::optional<QColor> m_background;
    std::optional<QColor> m_overlay;
    bool m_hovered = false;
    bool m_pressed = false;
};
