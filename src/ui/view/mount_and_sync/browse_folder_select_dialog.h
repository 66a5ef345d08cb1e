#pragma once
// The folder picker of the mount dialog: one remote's (or one local drive's)
// folders as a tree listed as the user opens it. It opens at a given path and
// closes with the selected folder's path on OK.

#include "view/mount_and_sync/folder_browser.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class BrowseFolderSelectDialog : public QWidget {
    Q_OBJECT
public:
    // `remoteName`: a remote name or a local drive root such as "C:/";
    // `initialPath`: the folder to open and select first ("/a/b" or "a/b").
    BrowseFolderSelectDialog(const QString& remoteName, const QString& initialPath, QWidget* parent = nullptr);

    FolderBrowser* browser() const { return m_browser; }

    // Shows the picker over the window (a click beside it does not close it)
    // and waits: the selected folder's path ("" for the root) on OK, nothing
    // on Cancel or the close button.
    static QCoro::Task<std::optional<QString>> pick(QString remoteName, QString initialPath);

private:
    FolderBrowser* m_browser;
};
