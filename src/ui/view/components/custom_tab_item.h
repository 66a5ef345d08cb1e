#pragma once
// A tab of a tab strip, with an optional close button. The tabs next to the
// selected one round their inner bottom corner so that the strip colour shows
// through; a thin separator stands between unselected neighbours.
// A page tab to assistive technology (with a close action when closable); Tab
// reaches it, Left and Right move to its neighbours, Space and Return select
// it and Delete closes a closable tab.

#include <QAbstractButton>
#include <QIcon>
#include <functional>

class CustomTabItem : public QAbstractButton {
    Q_OBJECT
public:
    CustomTabItem(const QString& label, int index, int selectedIndex, bool isSelected, bool closable,
                  std::function<void()> onTap, std::function<void()> onClose, int width,
                  const QIcon& image = QIcon(), QWidget* parent = nullptr);

    bool hasSeparator() const;
    // Radii of the two bottom corners.
    int bottomLeftRadius() const;
    int bottomRightRadius() const;
    QColor tabColor() const;
    QRect closeButtonRect() const;

    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The width that shows `label` whole beside its image (when given) and its
    // close button (when closable).
    static int wholeLabelWidth(const QString& label, bool withImage, bool closable);
    // The label as painted: whole, or cut at its end with "…".
    QString shownLabel() const;

public slots:
    // The close button's action (closable tabs only).
    void requestClose();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool closeHit(const QPoint& pos) const;
    // The first and second colours with the text colour of each.
    void colours(QColor* first, QColor* onFirst, QColor* second, QColor* onSecond) const;

    QString m_label;
    int m_index;
    int m_selectedIndex;
    bool m_selected;
    bool m_closable;
    std::function<void()> m_onTap;
    std::function<void()> m_onClose;
    int m_width;
    QIcon m_image;
    bool m_pressOnClose = false;
};
