#pragma once
// The mount manager: the selected connection's saved mounts with their status,
// and per row Mount or Unmount, Edit, Open and Delete; New mount and Unmount
// all for the whole list. Every change reloads the rows from the server and
// the table (the statuses reconciled with rclone's list of mounts).

#include "db/mount.h"
#include "view/mount_and_sync/mount_dlg.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;

// The rows: one saved mount each.
class MountListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MountRole = Qt::UserRole + 1, TitleRole, StatusRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(QList<Mount> rows);
    const QList<Mount>& rows() const { return m_rows; }

    // "remote:path -> point" ("Unknown", "N/A" for missing parts).
    static QString title(const Mount& mount);
    // The status shown ("configured" when the row has none).
    static QString status(const Mount& mount);

private:
    QList<Mount> m_rows;
};

// The row actions, in the order of their buttons (Mount and Unmount share the first place).
enum class MountRowAction { mount, unmount, edit, open, remove };

// Draws a row (icon, title, coloured status, action buttons) and reports
// presses of the enabled buttons.
class MountRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 64;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // A row's buttons as real buttons (the row's index widget) sit where the
    // painted ones would be.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    struct Button {
        MountRowAction action;
        QRect rect;
        bool enabled;
    };
    // The buttons of a row drawn in `rect`, left to right.
    static QList<Button> buttons(const Mount& mount, const QRect& rect);
    static QString tooltip(MountRowAction action, const Mount& mount);

signals:
    void actionRequested(int row, MountRowAction action);
};

class MountManagerDlg : public QWidget {
    Q_OBJECT
public:
    // `mountActions`: what its New mount and Edit dialogs save and mount with.
    explicit MountManagerDlg(MountDialogActions mountActions, QWidget* parent = nullptr);
    // Opens the manager on the dialog layer (a click beside it closes it).
    static QPointer<MountManagerDlg> show(MountDialogActions mountActions, QWidget* context = nullptr);

    bool isLoading() const { return m_loading; }
    MountListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }

    // The actions (also reached through the row buttons and the bottom buttons).
    QCoro::Task<void> load();
    QCoro::Task<void> mountRow(Mount mount);
    QCoro::Task<void> unmountRow(Mount mount);
    QCoro::Task<void> editRow(Mount mount);
    void openRow(const Mount& mount);
    QCoro::Task<void> deleteRow(Mount mount);
    QCoro::Task<void> newMount();
    QCoro::Task<void> unmountAll();

signals:
    // A load has put its rows in place.
    void loaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void runAction(int row, MountRowAction action);
    // Each row's action buttons as real buttons: they take the focus, Tab
    // reaches them after the list, Space presses them, and they are named.
    void makeRowButtons();
    void setLoading(bool loading);
    bool isShown() const;

    MountDialogActions m_mountActions;
    MountListModel* m_model;
    MountRowDelegate* m_delegate;
    QListView* m_list;
    QLabel* m_empty;
    QLabel* m_unreadable;   // where the list would be when it could not be read
    QStackedWidget* m_stack;
    bool m_loading = true;
    QString m_readError;    // why the last read of the saved mounts failed ("" when it did not)
};
