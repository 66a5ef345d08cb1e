#pragma once
// Pieces of the remote wizard: the step indicator, the provider list (model and
// row painter), the busy overlay with its cancel button, the choice sheet of an
// option, and a text field with its label and error line.

#include "model/provider_item.h"

#include <functional>
#include <QAbstractListModel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;

// Steps 1..n in a row: a circle (number, or a check mark once complete) and a
// title. A tap on a step reports it; nothing is checked.
class WizardStepIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WizardStepIndicator(QWidget* parent = nullptr);
    void setTitles(const QStringList& titles);
    void setState(int current, const QList<bool>& complete);
    int current() const { return m_current; }
    bool isComplete(int step) const { return m_complete.value(step - 1); }
    // The area of step `step` (1-based), for taps.
    QRect stepRect(int step) const;
    // The circle of step `step`, before its title.
    QRectF circleRect(int step) const;
    QSize sizeHint() const override;

signals:
    void stepTapped(int step);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QStringList m_titles;
    QList<bool> m_complete;
    int m_current = 1;
};

// The shown providers of the wizard: name, description and icon per row, and
// which row is selected.
class ProviderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { DescriptionRole = Qt::UserRole + 1, IconRole, SelectedRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<ProviderItem> rows);
    void setSelectedRow(int row);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows are checkable: the chosen provider is the checked one (the radio
    // mark), which assistive technology reads as the row's checked state.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<ProviderItem> m_rows;
    QHash<QString, QPixmap> m_icons;
    int m_selected = -1;
};

// One provider row: radio mark, icon, bold name and the description below;
// highlighted under the pointer.
class ProviderRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A click chooses the row (the list's clicked signal); it never flips a check mark itself.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        return false;
    }
};

// Dims the whole window and takes every click and key while a save waits; its
// small cross (just right of and above the spinner) reports `cancelled`.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* parent);
    QWidget* cancelButton() const { return m_cancel; }

signals:
    void cancelled();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void place();
    QWidget* m_spinner;
    QWidget* m_cancel;
};

// A list of choices that rises from the bottom of the window, on the dialog
// layer. It closes with the chosen row's value; a click above it or Escape
// closes it with none.
struct SheetRow {
    QString title; // shown in bold; also the value
    QString subtitle;
};
class OptionSheet : public QWidget {
    Q_OBJECT
public:
    // `header`/`headerText`: optional heading above a divider.
    OptionSheet(const QList<SheetRow>& rows, const QString& header = {}, const QString& headerText = {},
                QWidget* parent = nullptr);
    QListView* list() const { return m_list; }
    // Closes the sheet with row `row`'s value.
    void choose(int row);

    // Shows the sheet on the dialog layer; `onChosen` gets the chosen value.
    static void open(const QList<SheetRow>& rows, const QString& header, const QString& headerText,
                     std::function<void(QString)> onChosen);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* m_panel;
    QListView* m_list;
    QList<SheetRow> m_rows;
};

// A text field with its label above and an error line below.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    explicit LabeledField(QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    void setLabel(const QString& text);
    QString label() const;
    // Empty: no error line.
    void setError(const QString& text);
    QString error() const;
    void applyTheme();

private:
    QLabel* m_label;
    QLineEdit* m_edit;
    QLabel* m_error;
};
