#pragma once
// A button with an icon and a label in a rounded outlined box. Hovered it turns
// primary; after a press it shows its resting colours again even while the
// pointer stays over it. Without onTap it is disabled and never reacts to hover.
// A push button to the keyboard and to assistive technology: its label is its
// name (an icon-only button is named by its tooltip unless given a name).

#include <QAbstractButton>
#include <QIcon>
#include <functional>

class CustomContainerIconButton : public QAbstractButton {
    Q_OBJECT
public:
    CustomContainerIconButton(std::function<void()> onTap, const QString& label, const QIcon& icon,
                              std::function<void(bool)> onHover, bool iconFirst, QWidget* parent = nullptr);

    bool isEnabledButton() const { return bool(m_onTap); }
    bool isHovered() const { return m_hovered; }
    // The colour of label and icon in the present state.
    QColor textColor() const;
    QColor backgroundColor() const;
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    // Where the label (if any) and the icon are drawn.
    QRect iconRect() const;
    QRect labelRect() const;

    std::function<void()> m_onTap;
    QString m_label;
    QIcon m_icon;
    std::function<void(bool)> m_onHover;
    bool m_iconFirst = true;
    bool m_hovered = false;

private:
    void handleMouseEnter();
    void handleMouseExit();
    void handleTap();
    QFont labelFont() const;
};
