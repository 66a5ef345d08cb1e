#pragma once
// The compare window's action bar (delete left, copy right, filter, copy left,
// delete right), its transfer bar (speed and time left, the copy status, the
// progress and Cancel) and the dialogs of the copy and delete actions.

#include "model/compare_transfer.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;

class CompareActionBar : public QWidget {
    Q_OBJECT
public:
    explicit CompareActionBar(QWidget* parent = nullptr);

    // The four actions need a selection; all five wait while copies run.
    void refresh(bool hasSelection, TransferState state);
    QAbstractButton* button(FileOperationType operation) const;
    QAbstractButton* filterButton() const { return m_filter; }

signals:
    void actionClicked(FileOperationType operation);
    void filterClicked();
    // The pointer entered (the operation) or left (none) an enabled action button.
    void hoveredOperationChanged(FileOperationType operation);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QList<QPair<QAbstractButton*, FileOperationType>> m_actions;
    QAbstractButton* m_filter = nullptr;
};

class CompareTransferBar : public QWidget {
    Q_OBJECT
public:
    explicit CompareTransferBar(QWidget* parent = nullptr);

    void setFigures(double speed, qint64 totalSize, qint64 receivedSize);
    void setTexts(const QString& statusText, const QString& progressText, double progress);
    void setCancelVisible(bool visible);
    QString speedText() const;
    QString statusText() const;
    QString progressText() const;

signals:
    void cancelClicked();

private:
    QLabel* m_speed;
    QLabel* m_status;
    QLabel* m_progressText;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
};

// Asks before a delete when the setting says so; its "don't show again" box is
// stored at once. True when the delete may go ahead.
QCoro::Task<bool> showDeleteWarningDialog(const QString& title, const QString& message);
// The modal "Deleting item(s)..." dialog; its close button calls `onStop`.
QPointer<QWidget> showDeletingDialog(std::function<void()> onStop);
// The two warnings that stop a copy batch: true when the user chose Proceed.
QCoro::Task<bool> showCancellationDialog();
QCoro::Task<bool> showCloseDialog();
