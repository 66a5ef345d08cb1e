#pragma once
// The mount dialog's form: which remote and path to mount, the target (a drive
// letter or a folder on a local drive when the server runs Windows; a folder
// under a parent folder otherwise), auto-mount and the advanced mount and VFS
// options; the defaults of a new mount and the loading of a saved one.
// Saving and mounting are handed to it by whoever opens it (MountDialogActions).

#include "db/mount.h"
#include "model/mount_options.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class CustomTextButton;

// "1.00 GB" / "100.00 MB" for a byte count typed as text ("" for ""; a text
// that is not a whole number counts as 0).
QString formatBytesToMegabytes(const QString& bytes);
// Minutes with two decimals for nanoseconds typed as text ("" for "").
QString formatNanosecondsToMinutes(const QString& nanoseconds);

class MountDialog;

// What the dialog's opener hands it: saving (and mounting), and the work after
// its first frame (drive search, mount-driver check). The program's own are
// mountDialogActions() (mount_save.h); the composition root checks complete().
// A dialog given no `save` offers no Save (a form shown for reading only).
struct MountDialogActions {
    // Saves the form (and mounts when `andMount`); true closes the dialog with
    // the result true.
    std::function<QCoro::Task<bool>(MountDialog* dialog, bool andMount)> save;
    std::function<void(MountDialog* dialog)> afterFirstFrame;

    // Every entry is given.
    bool complete() const { return save && afterFirstFrame; }
};

class MountDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoPanel = -1;
    static constexpr int kManagerEdit = -2;

    // `panelIndex` 0..2: a new mount with that panel's tab as defaults; -1: a
    // new mount without a panel; -2 with `mountId`: the mount manager edits.
    MountDialog(int panelIndex, MountDialogActions actions, std::optional<qint64> mountId = std::nullopt,
                QWidget* parent = nullptr);

    // Opens a new-mount dialog for a panel, unless one opened here is still on
    // screen (then nothing happens, not even the usage event).
    static void show(int panelIndex, MountDialogActions actions);
    static bool isShowing();

    // The form, as saving reads it.
    int panelIndex() const { return m_panelIndex; }
    bool isEditMode() const { return m_mountId.has_value(); }
    std::optional<qint64> mountId() const { return m_mountId; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> selectedRemote() const { return m_selectedRemote; }
    std::optional<QString> selectedTarget() const { return m_selectedTarget; }
    bool mountToLocalPath() const { return m_mountToLocalPath; }
    QString remotePath() const;
    QString targetPath() const;
    QString folderName() const;
    bool autoMountEnabled() const { return m_autoMountEnabled; }
    bool showAdvancedOptions() const { return m_showAdvancedOptions; }
    const MountOptions& options() const { return m_options; }
    const std::optional<Mount>& existingMount() const { return m_existingMount; }
    const QStringList& remoteNames() const { return m_remoteNames; }
    const QStringList& driveLetters() const { return m_driveLetters; }
    const QStringList& localDrives() const { return m_localDrives; }
    // The drive search replaces the local drives (and the letters in use).
    // Local drives are kept and shown as roots ("C:/"), whatever form they
    // come in ("C:", "c:\\"): a bare "C:" would name the drive's current
    // folder, not its root. A chosen drive stays chosen; a stored folder target
    // that could not be shown for want of drives is shown now.
    void setLocalDrives(const QStringList& drives);
    void setDriveLetters(const QStringList& letters);

    // User actions (also reached through the widgets).
    void chooseRemote(const QString& name);
    void setMountToLocalPath(bool on);
    void setShowAdvancedOptions(bool on);

    // The description lines of the three option fields with one.
    QString cacheMaxSizeDescription() const;
    QString cacheMaxAgeDescription() const;
    QString dirCacheTimeDescription() const;

    // The two drive-name forms ("C:", "C:/", "c:\") compared by their letter.
    static bool sameDrive(const QString& a, const QString& b);
    // The root of the drive named in any of those forms ("C:/"); other text unchanged.
    static QString driveRoot(const QString& drive);

signals:
    void loaded();

private:
    void buildForm();
    void refresh();
    void initializeDefaultOptions();
    void setDefaultValuesForNewMount();
    void loadExistingMountData();
    void populateFieldsFromData();
    // A stored folder target of a Windows server ("D:/Media/Cloud") into the
    // target fields; false when no local drive is known.
    bool applyFolderTarget(const QString& point);
    void showBrowseFolderDialog(const QString& remote, const QString& kind, const QString& initialPath);
    void runSave(bool andMount);
    bool isWindows() const;

    int m_panelIndex;
    MountDialogActions m_actions;
    std::optional<qint64> m_mountId;
    std::optional<QString> m_selectedRemote;
    std::optional<QString> m_selectedTarget;
    bool m_mountToLocalPath = false;
    QStringList m_remoteNames;
    bool m_autoMountEnabled = false;
    bool m_showAdvancedOptions = false;
    QStringList m_localDrives;
    QStringList m_driveLetters;
    MountOptions m_options;
    std::optional<Mount> m_existingMount;
    QString m_pointAwaitingDrives; // a stored folder target shown once drives are known
    bool m_isLoading = false;
    bool m_refreshing = false;
    bool m_userInput = false; // the user typed or chose something since the dialog opened

    QStackedWidget* m_stack = nullptr;
    QComboBox* m_remoteCombo = nullptr;
    QLineEdit* m_remotePath = nullptr;
    QWidget* m_windowsTarget = nullptr;
    QWidget* m_otherTarget = nullptr;
    QComboBox* m_targetCombo = nullptr;
    QWidget* m_localPathBox = nullptr;
    QLineEdit* m_targetPath = nullptr;
    QLineEdit* m_parentPath = nullptr;
    QLineEdit* m_folderName = nullptr;
    QLineEdit* m_otherFolderName = nullptr;
    QLabel* m_folderNameError = nullptr;
    QCheckBox* m_mountLocal = nullptr;
    QCheckBox* m_autoMount = nullptr;
    CustomTextButton* m_advancedToggle = nullptr;
    QWidget* m_advanced = nullptr;
    QLineEdit* m_volumeName = nullptr;
    QWidget* m_mountTypeRow = nullptr;
    QComboBox* m_mountType = nullptr;
    QCheckBox* m_networkDrive = nullptr;
    QCheckBox* m_readOnly = nullptr;
    QCheckBox* m_allowOther = nullptr;
    QComboBox* m_cacheMode = nullptr;
    QLineEdit* m_cacheMaxSize = nullptr;
    QLineEdit* m_cacheMaxAge = nullptr;
    QLineEdit* m_dirCacheTime = nullptr;
    QLabel* m_cacheMaxSizeDesc = nullptr;
    QLabel* m_cacheMaxAgeDesc = nullptr;
    QLabel* m_dirCacheTimeDesc = nullptr;
    QWidget* m_permsRow = nullptr;
    QLineEdit* m_dirPerms = nullptr;
    QLineEdit* m_filePerms = nullptr;
};
