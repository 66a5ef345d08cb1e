#pragma once
// The rows of a file list as a table model: Name, Date Modified, Type and Size
// of each FileItem, the navigation row first. The model never orders rows
// itself; the list hands them over in display order. Cells are formatted when
// the view asks, so only rows on screen cost anything.

#include "model/column_id.h"
#include "model/file_item.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>

class ExplorerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { nameColumn, dateColumn, typeColumn, sizeColumn, kColumnCount };
    // True when the row's item is in the list's selection.
    static constexpr int SelectedRole = Qt::UserRole + 1;

    explicit ExplorerListModel(QObject* parent = nullptr);

    static ColumnId columnId(int column);
    static int columnOf(ColumnId id);  // -1 for a column the list does not show

    // Replaces every row (one reset).
    void setRows(QList<FileItemPtr> rows);
    const QList<FileItemPtr>& rows() const { return m_rows; }
    FileItemPtr item(int row) const;
    // The row of that very record, or -1.
    int rowOf(const FileItem* item) const;

    // The selection shown (check boxes and name highlight) and the state of the
    // navigation row's select-all box.
    void setSelection(const QList<FileItemPtr>& selected, Qt::CheckState selectAll);
    bool isSelected(const FileItem* item) const { return m_selected.contains(item); }
    Qt::CheckState selectAllState() const { return m_selectAll; }

    // The row under the pointer (-1: none), shaded by the delegate.
    void setHoveredRow(int row);
    int hoveredRow() const { return m_hoveredRow; }

    // The header texts in the language in force.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The cell texts, as the columns show them.
    static QString dateText(const FileItem& item);
    static QString typeText(const FileItem& item);
    static QString sizeText(const FileItem& item);

private:
    void emitColumnChanged(int column, const QList<int>& roles);

    QList<FileItemPtr> m_rows;
    mutable QHash<const FileItem*, int> m_rowIndex;  // built on first lookup
    QSet<const FileItem*> m_selected;
    Qt::CheckState m_selectAll = Qt::Unchecked;
    int m_hoveredRow = -1;
    QStringList m_headers;
};
