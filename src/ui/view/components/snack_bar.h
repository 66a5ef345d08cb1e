#pragma once
// Short messages at the bottom of the window: a bar that shows one line of
// text for a few seconds and goes away by itself. It never takes clicks, so it
// hides nothing the user is working with. A newer message replaces the shown one.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// Red marks a failure, orange a completed repair; plain is for everything else.
enum class SnackBarKind { plain, failure, repaired };

constexpr int kSnackBarDefaultMs = 4000;

// Shows `text` (plain text) over the window that DialogHost is attached to, for
// `durationMs`. Without such a window the text only goes to the log.
void showSnackBar(const QString& text, SnackBarKind kind = SnackBarKind::plain, int durationMs = kSnackBarDefaultMs);

class SnackBar : public QWidget {
    Q_OBJECT
public:
    SnackBar(QWidget* window, const QString& text, SnackBarKind kind, int durationMs);

    QString text() const;
    SnackBarKind kind() const { return m_kind; }
    int durationMs() const { return m_durationMs; }
    QColor background() const;

    // The bar on screen, or null.
    static SnackBar* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void place();

    QLabel* m_label;
    SnackBarKind m_kind;
    int m_durationMs;
};
