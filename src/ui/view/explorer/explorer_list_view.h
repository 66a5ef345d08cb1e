#pragma once
// The file table of one explorer tab: the rows of the tab's current folder
// (Name, Date Modified, Type, Size) under a navigation row, a summary of the
// counts and total size, and a button when names occur more than once. It owns
// the selection, opens folders, sorts by column, and reaches downloads through
// the tab's commands and menus, the keyboard clipboard and drag and drop
// through the behaviour it was built with (ExplorerListBehaviour). Storage
// is reached only through the folder listing (and rclone's dedupe for repeated
// names).

#include "model/file_item.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_list_behaviour.h"
#include "model/remote_item.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ExplorerListModel;
class ExplorerListTable;
class QLabel;
class QStackedLayout;
class QTimer;
class CustomTextButton;
class ListFrame;
class ListingPacer;
namespace API {
class CancelToken;
}

// A column order chosen by a header click.
struct ListSortColumn {
    int column = 0;  // ExplorerListModel::Column
    Qt::SortOrder order = Qt::AscendingOrder;
};

class ExplorerListView : public QWidget {
    Q_OBJECT
public:
    // Starts loading `folder` at once. `onFolderSelectedByListView` is told
    // the folder the user opens (the tab view then hands it back as the new folder).
    ExplorerListView(QList<RemoteItemPtr> remoteItems, FileItemPtr folder, int panelIndex, int tabIndex,
                     ExplorerCommands commands, ExplorerListBehaviour behaviour,
                     std::function<void(FileItemPtr)> onFolderSelectedByListView, QWidget* parent = nullptr);
    ~ExplorerListView() override;

    // New inputs from the tab view. A folder that differs in remote or path
    // from the one shown empties the selection and loads again. The list keeps
    // a copy: nothing it does writes into the record it was given.
    void setInputs(QList<RemoteItemPtr> remoteItems, FileItemPtr folder, int panelIndex, int tabIndex);
    void setFolder(FileItemPtr folder);

    // Lists the current folder again (in the order of `sort`, else the default
    // order). Of two loads that overlap the newer one decides, and the older
    // one's request is cancelled; a load that ends after the view is gone
    // changes nothing. A failed listing of the folder
    // whose rows are shown keeps them and says why; of any other folder it
    // empties the list, which then says why in red and offers Reload.
    QCoro::Task<void> loadListChildren(std::optional<ListSortColumn> sort = std::nullopt);
    // The folder at `path` on the shown remote is listed (again, when it is the
    // shown one: a job touched it); the selection is emptied.
    void reloadRequired(const QString& path);
    // A job changed the shown folder: it is listed again while its rows stay
    // on screen, and the keyboard's row, the selection (of the items still
    // there), the order and the place scrolled to are kept. Asks made while
    // a listing of the folder is under way, or sooner than kJobReloadSpacingMs
    // (or twice the last listing's time) after the last one began, are served
    // together by one listing made then; none is made when the folder was
    // listed anew since.
    void reloadAfterJob();
    static constexpr int kJobReloadSpacingMs = 1000;
    // Whether a reload asked for by reloadAfterJob has not begun yet (it
    // waits for the listing under way, or for its time).
    bool isJobReloadPending() const;
    // Reload of `folder`: the shown folder is listed again; another folder
    // (a copy of it) becomes the shown one and is listed.
    void reloadFolder(const FileItemPtr& folder);
    // The failure of the last listing when it left the list empty.
    const std::optional<QString>& listFailure() const { return m_listFailure; }
    // Shows the spinner until the next load ends.
    void setLoading();
    // The next listing of the shown folder puts the keyboard's current row on
    // the first of `names` it holds that the rows before did not (a rename's
    // new name, the items pasted), else on the first name it lists that the
    // rows before did not hold (a name a clash gave a pasted item), else on
    // the first of `names` it holds (an item pasted over its namesake).
    void expectNames(QStringList names);
    // Whether this list's tab is the one its panel shows.
    bool isTabSelected() const;

    // Inputs and state.
    const QList<RemoteItemPtr>& remoteItems() const { return m_remoteItems; }
    int panelIndex() const { return m_panelIndex; }
    int tabIndex() const { return m_tabIndex; }
    const ExplorerCommands& commands() const { return m_commands; }
    const ExplorerListBehaviour& behaviour() const { return m_behaviour; }
    FileItemPtr currentFolder() const { return m_currentFolder; }
    const QList<FileItemPtr>& children() const { return m_children; }
    const QList<FileItemPtr>& duplicateNames() const { return m_duplicateNames; }
    int numFiles() const { return m_numFiles; }
    int numFolders() const { return m_numFolders; }
    qint64 totalSize() const { return m_totalSize; }
    bool isLoading() const { return m_isLoading; }
    const QList<FileItemPtr>& selectedItems() const { return m_selectedItems; }
    void setSelectedItems(QList<FileItemPtr> items);
    std::optional<int> lastTappedIndex() const { return m_lastTappedIndex; }
    bool isHovered() const { return m_isHovered; }
    bool isDragOver() const { return m_isDragOver; }
    bool canAcceptDrop() const { return m_canAcceptDrop; }
    // Drag and drop (and desktop drops) report the drag under way here.
    void setDragState(bool isDragOver, bool canAcceptDrop);
    // The frame's colour: green over an accepting drag, red over a refusing one,
    // green while a key copy waits for its paste and the pointer is over the
    // list; transparent otherwise.
    QColor frameColor() const;

    // Row events (the table's taps; public for the keyboard and tests).
    void onDataRowSingleTap(const FileItemPtr& item);
    void onDataRowDoubleTap(const FileItemPtr& item);
    void onDataRowSecondaryTap(QPoint globalPos, const FileItemPtr& item);
    // A secondary-button press over the list (or its empty view): the
    // empty-area menu opens after 400 ms unless a row's tap comes first.
    void onSecondaryPress(QPoint globalPos);
    bool isRightClickTimerActive() const;
    // Check boxes: a row's and the navigation row's select-all box.
    void setItemChecked(const FileItemPtr& item, bool checked);
    Qt::CheckState selectAllState() const;
    void onSelectAllClicked();
    // A header click: the folder is listed again in that column's order.
    void onSort(int column);

    // "3 files, 1 folder, Total file size: 1.2 MB".
    QString summaryText() const;
    // The counts without the size's label, for a summary row too narrow for summaryText.
    QString compactSummaryText() const;
    // The duplicate-name dialog, and the repair it offers.
    void showDuplicateNameDialog();
    QCoro::Task<void> renameDuplicates();

    ExplorerListModel* model() const { return m_model; }
    ExplorerListTable* table() const { return m_table; }
    // What the area shows: the spinner, "No files found" or the table.
    enum class Page { loading, empty, table };
    Page page() const;

signals:
    // Something shown changed (selection, loading, drag or hover state).
    void stateChanged();
    // A load ended (whether it succeeded or not).
    void loadFinished();

protected:
    void changeEvent(QEvent* e) override;

private:
    friend class ListFrame;
    void buildUi();
    void retranslate();
    void applyTheme();
    // Brings the shown page, selection marks, summary and frame in line with
    // the state, and schedules the clipboard check while a key flag is set.
    void refresh();
    // Before the shown page changes: a focus on the page that goes moves to
    // the control of the page that comes (while it is still hidden), so that
    // it never wanders along the window's Tab order in between.
    void moveFocusToPage(Page shown);
    void setHovered(bool hovered);
    void openFolder(const FileItemPtr& folder);
    void showFolder(const FileItemPtr& folder);
    static FileItemPtr ownCopy(const FileItemPtr& folder);
    void remapSelection();

    QList<RemoteItemPtr> m_remoteItems;
    FileItemPtr m_inputFolder;  // the folder the tab view gave
    FileItemPtr m_currentFolder;  // the list's own record of the folder it shows
    // The keyboard's row in the rows `now` of the folder listed again, whose
    // rows were `before` with the keys on `keyRowBefore`; -1: none.
    static int keyRowAfterListing(const QList<FileItemPtr>& before, int keyRowBefore, const QList<FileItemPtr>& now,
                                  const std::optional<QStringList>& expected);
    FileItemPtr m_rowsFolder;     // the folder the shown rows were listed from
    std::optional<QStringList> m_expectedNames; // see expectNames
    std::optional<QString> m_listFailure;
    int m_panelIndex;
    int m_tabIndex;
    ExplorerCommands m_commands;
    ExplorerListBehaviour m_behaviour;
    std::function<void(FileItemPtr)> m_onFolderSelected;

    QList<FileItemPtr> m_children;
    QList<FileItemPtr> m_duplicateNames;
    int m_numFiles = 0;
    int m_numFolders = 0;
    qint64 m_totalSize = 0;
    bool m_isLoading = true;
    bool m_relisting = false; // the shown folder is listed again: its rows stay shown meanwhile
    quint64 m_loadSerial = 0;
    // The listings of the shown folder: a newer one cancels the one under
    // way, and reloadAfterJob's are made together.
    ListingPacer* m_listings = nullptr;
    bool m_keepRowsWhileListing = false;  // the next listing is reloadAfterJob's
    QList<FileItemPtr> m_selectedItems;
    std::optional<int> m_lastTappedIndex;
    bool m_isHovered = false;
    bool m_isDragOver = false;
    bool m_canAcceptDrop = false;
    std::optional<ListSortColumn> m_sort;
    QTimer* m_rightClickTimer = nullptr;
    QPoint m_rightClickPos;
    bool m_clipboardCheckPending = false;

    ExplorerListModel* m_model = nullptr;
    ExplorerListTable* m_table = nullptr;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_busy = nullptr;
    QWidget* m_emptyView = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QLabel* m_failureLabel = nullptr;
    CustomTextButton* m_failureReload = nullptr;
    ListFrame* m_frame = nullptr;
    QWidget* m_summaryRow = nullptr;
    QLabel* m_summary = nullptr;
    CustomTextButton* m_duplicatesButton = nullptr;
};
