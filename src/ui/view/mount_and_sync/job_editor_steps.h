#pragma once
// Steps 1 to 3 of the job editor: storage, advanced settings and filtering.
// Each draws the editor state and writes the user's changes back to it.

#include "model/file_item.h"

#include <QAbstractItemModel>
#include <QCoroTask>
#include <QTreeView>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;
class CustomFilledButton;
class SyncJobDlg;
class SyncJobState;
struct FilterTreeNode;

// The job name field, bound to the state's name exactly as typed, with the
// hint of the admitted characters.
QLineEdit* makeJobNameField(SyncJobState& state);
// The line under that field that says, as the user types, why the name
// cannot be saved ("jobNameRefusal"; hidden while it can).
QLabel* makeJobNameRefusalLine(QLineEdit* field, const SyncJobState& state);

class JobEditorStep : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Draws the state again.
    virtual void refresh() = 0;
};

// Step 1: name, source, destinations, direction, empty folders, notice.
class StorageStep : public JobEditorStep {
    Q_OBJECT
public:
    explicit StorageStep(SyncJobDlg& dlg, QWidget* parent = nullptr);
    void refresh() override;

    QLineEdit* nameField() const { return m_name; }
    QRadioButton* oneWayChoice() const { return m_oneWay; }
    QRadioButton* bidirectionChoice() const { return m_bidirection; }
    CustomFilledButton* addDestinationButton() const { return m_addDestination; }
    QCheckBox* createEmptyDirBox() const { return m_createEmptyDir; }
    QLabel* notice() const { return m_notice; }
    // The rows of the further destinations, in order.
    QList<QWidget*> destinationRows() const;

private:
    QWidget* remoteRow(const QString& label, int row);
    QCoro::Task<void> select(int row);
    QCoro::Task<void> addDestination();

    SyncJobDlg& m_dlg;
    SyncJobState& m_state;
    QLineEdit* m_name = nullptr;
    QVBoxLayout* m_rows;
    QRadioButton* m_oneWay;
    QRadioButton* m_bidirection;
    CustomFilledButton* m_addDestination = nullptr;
    QWidget* m_addSlot;
    QCheckBox* m_createEmptyDir;
    QLabel* m_notice;
};

// Step 2: four number fields with arrows, the checks, Restore Default.
class AdvancedSettingsStep : public JobEditorStep {
    Q_OBJECT
public:
    explicit AdvancedSettingsStep(SyncJobDlg& dlg, QWidget* parent = nullptr);
    void refresh() override;

    // transfers, multi-thread streams, checkers, retries
    QList<QLineEdit*> numberFields() const { return m_numbers; }
    QWidget* resyncRow() const { return m_resyncRow; }
    QWidget* forceRow() const { return m_forceRow; }
    QCheckBox* resyncBox() const { return m_resync; }
    QCheckBox* checksumBox() const { return m_checksum; }
    QCheckBox* forceBox() const { return m_force; }
    // Presses the up (+1) or down (-1) arrow of number field `index`.
    void pressArrow(int index, int delta);
    void restoreDefault();

private:
    QList<QString*> numberTexts();

    SyncJobState& m_state;
    QList<QLineEdit*> m_numbers;
    QWidget* m_resyncRow;
    QWidget* m_forceRow;
    QCheckBox* m_resync;
    QCheckBox* m_checksum;
    QCheckBox* m_force;
};

// The filter tree as an item model over the editor's nodes: the check state
// (partly checked for an indeterminate group), a tap toggling as the tree's
// rules say, and a remove button on the user's own patterns.
class EditorFilterTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int RemovableRole = Qt::UserRole + 1;
    explicit EditorFilterTreeModel(SyncJobState& state, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    FilterTreeNode* node(const QModelIndex& index) const;
    QModelIndex indexOf(const FilterTreeNode* node) const;
    // A tap on the node's box.
    void toggle(const QModelIndex& index);
    // The user's pattern removed (that very node).
    void remove(const QModelIndex& index);
    // Add: the typed pattern under "Others" (see SyncJobState::addOthersFilter).
    bool appendOthersPattern();
    // A whole new tree: redraws.
    void reload();
    // Check states changed from outside: redraws the boxes.
    void checksChanged() { allChanged({}); }

private:
    void allChanged(const QModelIndex& parent);
    FilterTreeNode* parentOf(const FilterTreeNode* node) const;
    SyncJobState& m_state;
};

class EditorFilterTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit EditorFilterTreeView(EditorFilterTreeModel* model, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    EditorFilterTreeModel* m_model;
};

// Step 3: size, age and depth limits, and the exclude patterns.
class FilterSettingsStep : public JobEditorStep {
    Q_OBJECT
public:
    explicit FilterSettingsStep(SyncJobDlg& dlg, QWidget* parent = nullptr);
    void refresh() override;

    EditorFilterTreeModel* treeModel() const { return m_model; }
    EditorFilterTreeView* treeView() const { return m_tree; }
    QLineEdit* addField() const { return m_addField; }
    // The Add button.
    void addPattern();

private:
    SyncJobState& m_state;
    QCheckBox* m_sizeBox;
    QCheckBox* m_ageBox;
    QCheckBox* m_depthBox;
    QLineEdit* m_size;
    QLineEdit* m_age;
    QLineEdit* m_depth;
    EditorFilterTreeModel* m_model;
    EditorFilterTreeView* m_tree;
    QLineEdit* m_addField;
};
