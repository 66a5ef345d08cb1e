#pragma once
// A drop-down list for entries that may be longer than its width (names the
// user chose): the chosen entry is cut at its end with an ellipsis and said
// whole in the tooltip; the list that opens is as wide as the box, its
// entries cut the same way and each said whole in its own tooltip.

#include <QComboBox>

class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

    // The chosen entry's text as the box shows it (cut to its room).
    QString shownText() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The width the chosen entry's text has inside the box.
    int textRoom() const;
    void followCurrent();
};
