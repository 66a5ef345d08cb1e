#pragma once
// A rounded box (bright surface, radius 10) for the panels inside a dialog.

#include <QMargins>
#include <QWidget>
#include <optional>

class CustomContainerInDlg : public QWidget {
    Q_OBJECT
public:
    CustomContainerInDlg(QWidget* child, std::optional<int> width = std::nullopt,
                         std::optional<int> height = std::nullopt, std::optional<QMargins> padding = std::nullopt,
                         QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QWidget* m_child;
};
