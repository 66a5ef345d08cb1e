/*
 * Turns a list of file items into table cells and keeps the marks drawn over them: selection,
 * select-all state and hovered row. Rows arrive whole through setRows, in display order; selection
 * and hover then change separately and signal just the cells they touch. Items are told apart by
 * address, not by name, so a selection matches only if it holds the same records as the rows.
 * Texts and icons are worked out in data() on each request, so nothing formatted is kept except
 * the header texts.
 */
#include "view/explorer/explorer_list_model.h"

#include "theme/app_theme.h"

#include "l10n/app_localizations.h"
#include "util/date_text.h"
#include "util/filesize_formatter.h"
#include "view/explorer/explorer_common.h"

#include <QDateTime>

ExplorerListModel::ExplorerListModel(QObject* parent) : QAbstractTableModel(parent) { retranslate(); }

ColumnId ExplorerListModel::columnId(int column) {
    switch (column) {
    case nameColumn:
        return ColumnId::name;
    case dateColumn:
        return ColumnId::dateModified;
    case typeColumn:
        return ColumnId::type;
    case sizeColumn:
        return ColumnId::size;
    default:
        return ColumnId::icon;
    }
}

// Reverses columnId by trying the four columns. Its fallback, icon, belongs to none of them, so
// asking for icon gives -1.
int ExplorerListModel::columnOf(ColumnId id) {
    for (int c = 0; c < kColumnCount; ++c)
        if (columnId(c) == id)
            return c;
    return -1;
}

// The lookup and the hovered row refer to the old positions, so both are dropped inside the reset.
// The selection stays until setSelection replaces it. Entries must not be null, since data()
// dereferences them.
void ExplorerListModel::setRows(QList<FileItemPtr> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_rowIndex.clear();
    m_hoveredRow = -1;
    endResetModel();
}

FileItemPtr ExplorerListModel::item(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : FileItemPtr();
}

// The first lookup after setRows indexes all rows, and later ones are single hash reads. If a
// record were listed twice, its last row would be given.
int ExplorerListModel::rowOf(const FileItem* item) const {
    if (m_rowIndex.isEmpty() && !m_rows.isEmpty()) {
        m_rowIndex.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            m_rowIndex.insert(m_rows.at(i).data(), i);
    }
    return m_rowIndex.value(item, -1);
}

void ExplorerListModel::setSelection(const QList<FileItemPtr>& selected, Qt::CheckState selectAll) {
    QSet<const FileItem*> next;
    next.reserve(selected.size());
    for (const FileItemPtr& i : selected)
        next.insert(i.data());
    // An unchanged selection stops here, so callers may pass it again without causing a repaint.
    if (next == m_selected && selectAll == m_selectAll)
        return;
    m_selected = std::move(next);
    m_selectAll = selectAll;
    // Both the check box and the highlight are drawn in the name column, so the other columns need
    // no signal.
    emitColumnChanged(nameColumn, {Qt::CheckStateRole, SelectedRole});
}

void ExplorerListModel::setHoveredRow(int row) {
    if (row == m_hoveredRow)
        return;
    const int old = m_hoveredRow;
    m_hoveredRow = row;
    // Repaints the row left and the row entered: from 2 to 5 signals rows 2 and 5, from -1 to 3
    // only row 3. data() has no answer for the background role; the delegate reads hoveredRow()
    // when the signal makes it paint.
    for (int r : {old, row})
        if (r >= 0 && r < m_rows.size())
            emit dataChanged(index(r, 0), index(r, kColumnCount - 1), {Qt::BackgroundRole});
}

void ExplorerListModel::retranslate() {
    const AppLocalizations& t = AppLocalizations::current();
    // The order must follow the Column enum, because headerData looks texts up by section number.
    m_headers = {t.name(), t.dateModified(), t.type(), t.size()};
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int ExplorerListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ExplorerListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString ExplorerListModel::dateText(const FileItem& item) {
    if (item.ModTime.isEmpty())
        return {};
    const QDateTime t = QDateTime::fromString(item.ModTime, Qt::ISODateWithMs);
    return listDateTimeText(t, QStringLiteral("MM/dd/yyyy HH:mm"));
}

QString ExplorerListModel::typeText(const FileItem& item) {
    if (item.IsDir)
        return item.Name == QLatin1String("..") ? QString() : AppLocalizations::current().folder();
    return getDisplayFileType(fileExtension(item.Name), item.MimeType);
}

QString ExplorerListModel::sizeText(const FileItem& item) {
    // A negative size leaves the cell blank, while an empty file's 0 is formatted like any other
    // size.
    if (item.IsDir || item.Size < 0)
        return {};
    return readableFileSize(item.Size);
}

QVariant ExplorerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FileItem& item = *m_rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case nameColumn:
            return item.Name;
        case dateColumn:
            return dateText(item);
        case typeColumn:
            return typeText(item);
        case sizeColumn:
            return sizeText(item);
        }
        break;
    case Qt::ToolTipRole:
        if (column == nameColumn)
            return item.Name;
        break;
    case Qt::AccessibleDescriptionRole: {
        // A cell is heard with its row: the name (for the cells beside it),
        // then the row's other texts, wherever the keys are in the row.
        QStringList parts;
        if (column != nameColumn)
            parts << item.Name;
        for (int other = dateColumn; other < kColumnCount; ++other)
            if (other != column)
                parts << data(index.siblingAtColumn(other), Qt::DisplayRole).toString();
        // Blank texts go, so that no stray commas are read: the name cell of a folder gives its
        // date and type, without a size.
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    case Qt::DecorationRole:
        if (column == nameColumn) {
            // The thin arrows of the "." and ".." rows need a grey that stands
            // out 3:1 from the list in each theme; the others keep theirs.
            if (item.Name == QLatin1String(".") || item.Name == QLatin1String(".."))
                return fileIcon(getDisplayIconData(item.Name, item.IsDir),
                                AppTheme::current().dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x75, 0x75, 0x75));
            return getDisplayIcon(item.Name, item.IsDir);
        }
        break;
    case Qt::TextAlignmentRole:
        if (column == typeColumn)
            return int(Qt::AlignCenter);
        if (column == sizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::CheckStateRole:
        if (column == nameColumn) {
            // Only a navigation item in row 0 shows the select-all state, which may be partial;
            // other rows are simply checked or unchecked.
            if (index.row() == 0 && (item.Name == QLatin1String(".") || item.Name == QLatin1String("..")))
                return m_selectAll;
            return m_selected.contains(&item) ? Qt::Checked : Qt::Unchecked;
        }
        break;
    case SelectedRole:
        return m_selected.contains(&item);
    }
    return {};
}

QVariant ExplorerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return m_headers.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags ExplorerListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are not selectable for Qt, as the selection is this model's own set.
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == nameColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void ExplorerListModel::emitColumnChanged(int column, const QList<int>& roles) {
    // With no rows there is no valid index to signal.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column), roles);
}
