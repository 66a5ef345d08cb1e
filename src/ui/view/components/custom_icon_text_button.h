#pragma once
// A compact button: an icon at rest, a labelled text button while the pointer
// is over it (the two cross-fade over 200 ms). 35 pixels high. A push button
// to the keyboard and to assistive technology (its label is its name); with
// the keyboard focus it shows its labelled form.

#include <QAbstractButton>
#include <QIcon>
#include <functional>

class QVariantAnimation;

class CustomIconTextButton : public QAbstractButton {
    Q_OBJECT
public:
    CustomIconTextButton(const QIcon& icon, const QString& label, std::function<void()> onPressed,
                         QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // 0 = icon form, 1 = labelled form (animates between the two).
    qreal hoverProgress() const { return m_progress; }
    // Skips the cross-fade (for still pictures).
    void setAnimated(bool on) { m_animated = on; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void animateTo(qreal target);
    QFont labelFont() const;

    QIcon m_icon;
    QString m_label;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
    bool m_animated = true;
    qreal m_progress = 0;
    QVariantAnimation* m_anim = nullptr;
};
