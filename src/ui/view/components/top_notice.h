#pragma once
// A short notice floating at the top of the window (a bold title line and a text
// line) that goes away by itself. It never takes the focus or blocks input.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

class TopNotice : public QWidget {
    Q_OBJECT
public:
    TopNotice(const QString& title, const QString& text, QWidget* window);

    QString title() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QLabel* m_title;
    QLabel* m_text;
};

// Shows the notice on the dialog host's window for `ms` milliseconds; a newer
// notice replaces one still shown. Returns the notice (null without a window).
QPointer<TopNotice> showTopNotice(const QString& title, const QString& text, int ms = 3000);
// The notice shown now, if any.
TopNotice* currentTopNotice();
