#pragma once
// The dialog in which the user picks a folder, or in file mode a file, on any
// local disk or remote of the selected connection: the list of disks and
// remotes, the chosen one's folder tree (listed as the user opens it) and, in
// file mode, the files of the folder the user clicked, in a sortable table.

#include "model/column_id.h"
#include "model/file_item.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

class FolderBrowser;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTableView;
class ExplorerListModel;

class BrowseRemoteFolderDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRemoteRowHeight = 48;
    static constexpr int kJumpFromRow = 5;

    // `remoteName`: the disk (such as "C:/") or remote to preselect, empty for
    // none; `path`: the folder to open in it ("a/b"), empty for the root;
    // `title`: none for "Select Remote & Folder"; `selectFile`: file mode.
    BrowseRemoteFolderDialog(const QString& remoteName, const QString& path,
                             std::optional<QString> title = std::nullopt, bool selectFile = false,
                             QWidget* parent = nullptr);

    // Shows the dialog over the window and waits: the chosen folder (file mode:
    // file), or null when the dialog was cancelled or closed.
    static QCoro::Task<FileItemPtr> browse(QString remoteName, QString path, std::optional<QString> title = std::nullopt,
                                           bool selectFile = false);

    const QStringList& remoteNames() const { return m_remoteNames; }
    QString selectedRemoteName() const { return m_selectedRemote; }
    // A click on a row of the remote list.
    void chooseRemote(const QString& name);

    FolderBrowser* browser() const { return m_browser; }
    QListWidget* remoteList() const { return m_remoteList; }
    QTableView* fileTable() const { return m_fileTable; }
    bool isFilePaneShown() const;
    bool isLoadingFiles() const { return m_loadingFiles > 0; }
    const QList<FileItemPtr>& fileList() const { return m_fileList; }
    FileItemPtr selectedFile() const { return m_selectedFile; }
    void selectFile(const FileItemPtr& file);
    // What OK closes the dialog with.
    FileItemPtr result() const;
    // The opening steps (jump in the remote list, walk of the start path,
    // scroll of the tree) have run.
    bool isOpened() const { return m_opened; }
    // How many file listings the file pane asked for (tests).
    int fileListingCount() const { return m_fileListings; }

    // The files of `folder`, listed again unless sorting what is loaded.
    QCoro::Task<void> loadListChildren(FileItemPtr folder,
                                       std::optional<std::pair<ColumnId, Qt::SortOrder>> sort = std::nullopt);

signals:
    void opened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildRemoteList();
    QWidget* pane(const QString& label, QWidget* box, int width);
    void onFolderSelected(const FileItemPtr& folder, bool userSelected);
    void updatePanes();
    void updateRemoteHighlight();
    QCoro::Task<void> open(QString path);

    bool m_selectFile;
    QStringList m_remoteNames;
    QString m_selectedRemote;
    QListWidget* m_remoteList = nullptr;
    FolderBrowser* m_browser = nullptr;
    QStackedWidget* m_folderStack = nullptr;
    QWidget* m_filePane = nullptr;
    QStackedWidget* m_fileStack = nullptr;
    QTableView* m_fileTable = nullptr;
    ExplorerListModel* m_fileModel = nullptr;
    QList<FileItemPtr> m_fileList;
    FileItemPtr m_selectedFile;
    int m_loadingFiles = 0;
    int m_fileRequest = 0;
    int m_fileListings = 0;
    bool m_opened = false;
};
