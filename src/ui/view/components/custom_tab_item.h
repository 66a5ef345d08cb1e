#pragma once
// A tab of a tab strip, with an optional close button. The tabs next to the
// selected one round their inner bottom corner so that the strip colour shows
// through; a thin separator stands between unselected neighbours.

#include <QIcon>
#include <QWidget>
#include <functional>

class CustomTabItem : public QWidget {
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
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
};
