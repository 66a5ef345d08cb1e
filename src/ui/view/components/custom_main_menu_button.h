#pragma once
// A command button of the ribbon: icon (optionally turned a quarter), 8 pixels,
// and a one-line label cut with an ellipsis. A push button to the keyboard
// (Tab reaches it, Space and Return press it; a click leaves the focus where it
// was) and to assistive technology (its label is its name).

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <functional>
#include <optional>

class CustomMainMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    CustomMainMenuButton(const QIcon& icon, const QString& label, std::function<void()> onPressed, bool rotateIcon,
                         std::optional<QColor> backgroundColor = std::nullopt,
                         std::optional<QColor> overlayColor = std::nullopt, QWidget* parent = nullptr);

    QColor backgroundColor() const;
    QColor overlayColor() const;
    // What is laid over the button while hovered or pressed.
    QColor highlightColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QFont labelFont() const;

    QIcon m_icon;
    QString m_label;
    std::function<void()> m_onPressed;
    bool m_rotate;
    std::optional<QColor> m_background;
    std::optional<QColor> m_overlay;
    bool m_hovered = false;
};
