#pragma once
// A filled button around a child view: bright-surface background, on-surface
// text, a primary highlight on hover and press, a thin border, radius 10. The
// colours are the same when disabled; without onPressed it ignores presses.
// A push button to the keyboard (Tab, Space, Return) and to assistive
// technology; built from a text, that text is its name.

#include <QAbstractButton>
#include <functional>

class CustomFilledButton : public QAbstractButton {
    Q_OBJECT
public:
    CustomFilledButton(std::function<void()> onPressed, QWidget* child, QWidget* parent = nullptr);
    // Convenience: a plain-text label as the child.
    CustomFilledButton(std::function<void()> onPressed, const QString& text, QWidget* parent = nullptr);

    bool isEnabledButton() const { return bool(m_onPressed); }
    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void init(QWidget* child);
    void applyTheme();

    std::function<void()> m_onPressed;
    QWidget* m_child = nullptr;
    bool m_hovered = false;
};
