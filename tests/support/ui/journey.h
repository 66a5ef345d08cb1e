#pragma once
// User journeys: the program's own main window, offscreen, over a real
// `rclone rcd`, driven with keys and the mouse the way a user works, and each
// step checked on the disk.
//
// What a journey gets:
//  - the main window built as the program builds it (startup::installViews:
//    the explorer's commands, drag and drop, menus, clipboard keys, the compare
//    window's file operations, the job manager, the mount dialog), shown and
//    connected (the main page started);
//  - a real rclone on a free loopback port, registered as the program's own
//    (internal) connection with the credential the program gives its own
//    rclone (so the connection read back from the preferences still reaches
//    it; server().user()/pass() is a second account it takes), with two
//    alias remotes over temporary folders:
//    "work" (folder localPath("work")) and "other" (localPath("other"));
//  - temporary preferences (NUVORA_PREFS_FILE), an in-memory secret store and a
//    database in a temporary folder; the job monitor polls fast.
//
// One Journey per test program (the window and the program's services are
// process-wide): a journey program derives from JourneyTest (below), whose
// initTestCase makes it as `j`, init empties both remotes' folders, cleanup
// settles menus, dialogs and jobs, and cleanupTestCase destroys it:
//
//     class TestJourneyX : public JourneyTest {
//         Q_OBJECT
//     private slots:
//         void renameAFile() {
//             QVERIFY(j->writeFile("work/a.txt", "A"));
//             ExplorerView* view = j->openRemote(0, "work");   // "+" menu of panel 0
//             QVERIFY(view && j->waitForListing(0, ""));        // the list shows what the disk holds
//             QVERIFY(j->rightClickRow(0, "a.txt"));
//             QVERIFY(j->chooseMenuEntry(AppLocalizations::current().rename()));
//             QVERIFY(j->typeIntoDialog("nameDialog", "b.txt", Qt::Key_Return));
//             QVERIFY(j->waitForFile("work/b.txt"));
//             QCOMPARE(j->listFolder("work"), QStringList{"b.txt"});
//         }
//     };
//
// The tree shows a folder's subfolders once they are listed: press its
// expander first (expandTreeFolder(panel, "") for the root), then click them.
// Dialogs are found by object name ("nameDialog", "deleteDialog",
// "confirmDropDialog", ...) and answered by the text of their buttons.
//
// Paths given to the disk helpers are relative to the data folder and begin
// with the remote's folder ("work/…", "other/…"). Panels are numbered as on
// screen (0 left, 1 right). Every wait is on a condition (up to a minute, a
// busy machine is slow): the helpers return false when it never held, so wrap
// them in QVERIFY. Menus opened with exec() (a nested loop) are handled too:
// chooseMenuEntry() arms itself before the click that opens the menu when
// given that click, see its comment.

#include "model/file_item.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class BrowseRemoteFolderDialog;
class QFileDialog;
class ExplorerListView;
class ExplorerPanelView;
class ExplorerTreeView;
class ExplorerView;
class FakeSecretStore;
class MainPage;
class MainWindow;
class QAbstractButton;
class QLineEdit;
class QMenu;
class QWidget;
class RcloneServer;

class Journey {
public:
    static inline const QString kWork = QStringLiteral("work");
    static inline const QString kOther = QStringLiteral("other");

    Journey();
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    // Which rclone the window works with: a test server registered as its
    // own, or the program's own rclone, started (and restarted after a loss)
    // by the program the way it starts at launch.
    enum class Rclone { testServer, programsOwn };

    // Starts rclone, builds and shows the window and waits until it is
    // connected and knows both remotes. False (reason in lastError()) otherwise.
    bool start(Rclone rclone = Rclone::testServer);
    // A step run by start() once the stores and rclone's folders and
    // configuration file are made, before the window and its rclone start
    // (e.g. an rclone an earlier run of the program left running). Its text,
    // when not empty, says why it failed, and start() fails with it.
    void setBeforeWindow(std::function<QString(Journey&)> step) { m_beforeWindow = std::move(step); }
    // Further arguments of the test server's rclone (Rclone::testServer), set
    // before start(): e.g. "--rc-job-expire-duration", "2s".
    void setServerArgs(QStringList args) { m_serverArgs = std::move(args); }
    QString lastError() const { return m_error; }

    // --- The program -------------------------------------------------------
    MainWindow* window() const { return m_window; }
    MainPage* page() const { return m_page; }
    // The test server (Rclone::testServer only: with the program's own rclone
    // it only lends its folders and configuration file).
    RcloneServer& server() const { return *m_server; }
    // The panel shown in slot `panel` (0 left, 1 right), or null.
    ExplorerPanelView* panel(int panel) const;
    // The explorer view of the panel's selected tab, its folder tree and file list.
    ExplorerView* view(int panel) const;
    ExplorerTreeView* tree(int panel) const;
    ExplorerListView* list(int panel) const;

    // Opens `remote` in a new tab of the panel through its "+" menu (a tab of
    // the panel that shows it already: its root, through the tree) and waits
    // until the list shows the root as the disk holds it. The view, or null.
    ExplorerView* openRemote(int panel, const QString& remote);
    // Opens `remote` so (openRemote), goes down into `folder` ("a" or "a/b")
    // with a double click on each of its rows in turn and waits until the list
    // shows it as the disk holds it. False when a step failed.
    bool openFolder(int panel, const QString& remote, const QString& folder);

    // --- Waiting -----------------------------------------------------------
    // Waits (up to a minute) until `condition` holds, handling events meanwhile.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000);
    // The folder picker by mouse: a remote of its list, then a top folder of
    // that remote once its tree lists it.
    static bool clickPickerRemote(BrowseRemoteFolderDialog* d, const QString& name);
    static bool clickPickerTopFolder(BrowseRemoteFolderDialog* d, const QString& name);
    // The file picker open now (this computer's files), once it is shown; null
    // when none shows.
    static QFileDialog* waitForFilePicker();
    // Types a path into the file picker's name field, presses its accept
    // button and waits until the picker has gone. False when a step failed.
    static bool pickFilePath(QFileDialog* picker, const QString& path);
    // The panel's list shows folder `path` of its remote, finished loading, with
    // exactly the entries that folder holds on disk now (a listing made before
    // the disk changed does not count).
    bool waitForListing(int panel, const QString& path);
    // The same, now, without waiting.
    bool listingShows(int panel, const QString& path) const;
    // The panel's tree shows folder `path` ("" the root) listed, no listing of
    // it running, with exactly the subfolders it holds on disk now.
    bool waitForTreeFolder(int panel, const QString& path);
    bool treeShows(int panel, const QString& path) const;
    // No job runs or waits and no finished job's reload is pending.
    bool waitForJobsIdle();
    // The file exists / no longer exists on disk.
    bool waitForFile(const QString& rel);
    bool waitForNoFile(const QString& rel);
    // For cleanup(): closes menus and dialogs, waits for the jobs, points nowhere.
    bool settle();

    // --- The mouse and keys ------------------------------------------------
    // The row of the list that shows `name`, or -1.
    int rowOf(int panel, const QString& name) const;
    // A click (Ctrl and Shift held as keys when given), double click or right
    // click on the name of the row.
    bool clickRow(int panel, const QString& name, Qt::KeyboardModifiers modifiers = {});
    bool doubleClickRow(int panel, const QString& name);
    bool rightClickRow(int panel, const QString& name);
    // A right click on the empty area of the list (below its last row).
    bool rightClickListBackground(int panel);
    // The tree row that shows folder `path` of the tab's first remote ("" for
    // the root, then the names of the rows below it), once listed.
    bool clickTreeFolder(int panel, const QString& path);
    // The record of that row (what its commands act on), or null.
    FileItemPtr treeFolder(int panel, const QString& path) const;
    bool rightClickTreeFolder(int panel, const QString& path);
    // Presses the expander of a tree folder (opening it; an unlisted one is listed first).
    bool expandTreeFolder(int panel, const QString& path);
    // Moves the pointer over a widget (enter/leave follow), e.g. a list before Ctrl+V.
    void hover(QWidget* widget);
    // Moves the pointer over the panel's file list.
    void hoverList(int panel);
    // A key (with modifiers) to the focused widget of the window (as typed).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Drags the named rows (the first is grabbed; select more with clickRow
    // first) from one panel's list onto a row of another's ("" or a file: the
    // shown folder), with Ctrl held for `ctrl`. The drag starts from real
    // mouse presses and moves; the drop arrives as the system would deliver it.
    bool dragRows(int fromPanel, const QString& grabbedName, int toPanel, const QString& targetName, bool ctrl = false);

    // Clicks the ribbon command with this label (the catalog text), first
    // choosing the ribbon tab that holds it when another one is shown.
    bool clickRibbonCommand(const QString& label);
    // The visible widget below `parent` with this accessible name, or null.
    static QWidget* widgetNamed(QWidget* parent, const QString& accessibleName);

    // Picks the entry with this text (the catalog text, "&" ignored) of the
    // popup menu open now, or of the one opened by `open` (run after arming,
    // for menus that block in exec()), with the keyboard. False when no menu
    // came or it had no such enabled entry (the menu is then closed).
    bool chooseMenuEntry(const QString& text, const std::function<void()>& open = {});
    // The texts of the entries of the open popup menu (separators left out).
    static QStringList menuEntries();

    // --- Dialogs (the window's dialog layer) -------------------------------
    // Waits for the open dialog with this object name; null when none came.
    QWidget* waitForDialog(const QString& objectName);
    // Waits for an open dialog that is, or holds, a visible widget of class T
    // (JobManager, SyncJobDlg, MountDialog, ...); null when none came.
    template <class T>
    T* waitForDialogOf() {
        return static_cast<T*>(waitForDialogHolding(T::staticMetaObject));
    }
    QWidget* waitForDialogHolding(const QMetaObject& type);
    // Waits for the dialog and clicks its button with this text (the catalog text).
    bool answerDialog(const QString& objectName, const QString& buttonText);
    // Waits for the dialog, types `text` into its focused (else first) line
    // field, replacing what it held, then presses `finish` (none: Qt::Key_unknown).
    bool typeIntoDialog(const QString& objectName, const QString& text, Qt::Key finish = Qt::Key_Return);
    // A button of a widget by its text or accessible name, or null.
    static QAbstractButton* buttonWithText(QWidget* parent, const QString& text);
    // Clicks a widget with the mouse in its middle (a button: clicked as a user would).
    static bool click(QWidget* widget);
    // Types `text` into a line field as a user replaces what it held (select
    // all, delete, type); whether the field then holds exactly `text`.
    static bool typeInto(QLineEdit* field, const QString& text);

    // --- The disk ----------------------------------------------------------
    // The data folder on disk that holds "work" and "other".
    QString dataDir() const { return m_data; }
    // The absolute path of `rel` ("work/a.txt").
    QString localPath(const QString& rel) const;
    bool writeFile(const QString& rel, const QByteArray& bytes) const;
    bool makeFolder(const QString& rel) const;
    // The file's bytes; empty when it cannot be read.
    QByteArray readBytes(const QString& rel) const;
    bool exists(const QString& rel) const;
    // The names in a folder, sorted, folders with a trailing "/".
    QStringList listFolder(const QString& rel) const;
    // Every file below a folder, relative to it, sorted.
    QStringList filesBelow(const QString& rel) const;
    // Empties both remotes' folders; for init().
    bool resetFolders() const;

private:
    QString m_error;
    QTemporaryDir m_home;  // preferences and database
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<RcloneServer> m_server;
    bool m_ownRclone = false;
    std::function<QString(Journey&)> m_beforeWindow;
    QStringList m_serverArgs;
    QString m_data;
    MainWindow* m_window = nullptr;
    MainPage* m_page = nullptr;
};

// The base of a journey program: the four slots every one of them starts
// with. A program that prepares more (files, database rows) or tears down
// more (a mount) declares the same slot and calls the base's first (last, for
// the teardown); a failed base step fails the test as its own would.
class JourneyTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<Journey> j;

protected slots:
    // Starts the journey (rclone and the shown main window).
    void initTestCase();
    void cleanupTestCase();
    // Empties both remotes' folders.
    void init();
    // Closes menus and dialogs and waits for the jobs.
    void cleanup();
};
