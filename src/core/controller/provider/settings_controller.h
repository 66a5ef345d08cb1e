#pragma once
// The user's settings: one immutable record (`SettingsState`) held by one store
// (`SettingsController`). Every setting but the rclone configuration password is
// kept in the preference store under a "vemto." key and written the moment it
// changes; the password lives in the secret store only.

#include "model/global.h"
#include "model/rclone_settings.h"

#include <QCoroTask>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class Preferences;
class SecretStore;

// Declared in this order: the stored value is the index.
enum class UILanguage { english, korean, french, german, chineseSimplified, chineseTraditional, japanese, spanish };
enum class ExplorerViewLayout { horizontal, vertical };
// Stored by rclone's name of the level ("DEBUG", "INFO", "NOTICE", "ERROR").
enum class RcloneLogLevel { debug, info, notice, error };
// Stored by name ("system", "light", "dark").
enum class ThemeMode { system, light, dark };

namespace settings {
// Every value of each enumeration, in declaration order.
const QList<UILanguage>& allLanguages();
const QList<ExplorerViewLayout>& allLayouts();
const QList<RcloneLogLevel>& allLogLevels();
const QList<ThemeMode>& allThemeModes();

// The value's own name ("chineseTraditional", "vertical", "notice", "dark").
QString name(UILanguage v);
QString name(ExplorerViewLayout v);
QString name(RcloneLogLevel v);
QString name(ThemeMode v);

// Text form of an enumerator: the enumeration's name, a dot and the value's name
// ("ExplorerViewLayout.vertical").
QString toString(UILanguage v);
QString toString(ExplorerViewLayout v);
QString toString(RcloneLogLevel v);
QString toString(ThemeMode v);

// The language's title in the language list, in the language in force
// ("Chinese Traditional" in English).
QString title(UILanguage v);
// rclone's name of the level ("NOTICE").
QString title(RcloneLogLevel v);
// The language's locale (zh_TW for chineseTraditional).
QLocale localeOf(UILanguage v);

// The first value whose name equals `text` without regard to case; none for an
// absent text or one that names no value. For the log level the name compared
// is the value's name ("notice"), which matches the stored "NOTICE".
std::optional<ThemeMode> themeModeByName(const std::optional<QString>& text);
std::optional<RcloneLogLevel> logLevelByName(const std::optional<QString>& text);

// The default folder of the rclone log file: the user's documents folder.
QString defaultLogFolderPath();

// The Material blue (the default theme colour).
constexpr quint32 kMaterialBlue = 0xFF2196F3u;
constexpr int kDefaultLocalRclonePort = 5572;
const QString& defaultGlobalFlags();     // none (kDefaultRcloneGlobalFlags)
const QString& defaultLogFileName();     // "rclone.log"

// Keys in the stores.
namespace key {
extern const QString checkForUpdatesAutomatically;
extern const QString launchAtLogin;
extern const QString localRclonePort;
extern const QString uiLanguage;
extern const QString explorerViewLayout;
extern const QString rcloneLocation;
extern const QString rcloneConfigLocation;
extern const QString defaultDownloadFolder;
extern const QString defaultUploadFolder;
extern const QString brightness;
extern const QString confirmDragAndDrop;
extern const QString showComparisonCompleted;
extern const QString showDuplicateNameDialog;
extern const QString confirmDeleteFilesCompare;
extern const QString themeColor;
extern const QString themeMode;
extern const QString showDownloadJobs;
extern const QString showUploadJobs;
extern const QString showSyncJobs;
extern const QString showJobStateLog;
extern const QString rcloneLogFolder;
extern const QString rcloneLogFileName;
extern const QString rcloneGlobalFlags;
extern const QString rcloneConfigPassword;   // secret store entry (and the old clear-text preference)
extern const QString rcloneConfigPasswordCommand;
extern const QString rcloneLogLevel;
extern const QString rcloneLogEnabled;
extern const QString killRcloneWithApp;
} // namespace key
} // namespace settings

struct SettingsState {
    bool checkForUpdatesAutomatically = true;
    bool launchAtLogin = false;
    int localRclonePort = settings::kDefaultLocalRclonePort;
    UILanguage uiLanguage = UILanguage::english;
    QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates);   // follows uiLanguage, never stored
    ExplorerViewLayout explorerViewLayout = ExplorerViewLayout::horizontal;
    QString localRcloneLocation;
    QString localRcloneConfigLocation;
    QString defaultDownloadFolder;
    QString defaultUploadFolder;
    Brightness brightness = Brightness::Light;
    bool confirmDragAndDrop = true;
    bool showComparisonCompleted = true;
    bool showDuplicateNameDialog = true;
    bool confirmDeleteFilesCompare = true;
    quint32 themeColor = settings::kMaterialBlue;   // 32-bit ARGB
    ThemeMode themeMode = ThemeMode::system;
    bool showDownloadJobs = true;
    bool showUploadJobs = true;
    bool showSyncJobs = true;
    bool showJobStateLog = true;
    QString rcloneLogFolder;                       // "" until the first load
    QString rcloneLogFileName = settings::defaultLogFileName();
    QString rcloneGlobalFlags = settings::defaultGlobalFlags();
    QString rcloneConfigPassword;
    QString rcloneConfigPasswordCommand;
    RcloneLogLevel rcloneLogLevel = RcloneLogLevel::notice;
    bool rcloneLogEnabled = false;
    bool killRcloneWithApp = true;

    // Reads every setting from the two stores. A clear-text password left in the
    // preference store by an older version is moved into the secret store.
    static QCoro::Task<SettingsState> createFromPreferences(Preferences* prefs, SecretStore* secrets);

    bool operator==(const SettingsState&) const = default;
};

// What a start or restart of the embedded rclone from the views passes: the log
// switch, the log file (folder and name joined by the system's rules), the log
// level's rclone name, the global flags as typed, the configuration file and the
// executable. The log file and level are passed whether logging is on or off.
RcloneSettings embeddedRcloneSettings(const SettingsState& s);

class SettingsController : public QObject {
    Q_OBJECT
public:
    // The process's controller over the process's stores, made on first use
    // (not loaded: start-up calls loadSettings()).
    static SettingsController& instance();
    static bool hasInstance();
    // Tests install their own (null: back to none; the caller keeps ownership).
    static void setInstance(SettingsController* controller);

    // Tests make their own over their own stores.
    SettingsController(Preferences& prefs, SecretStore& secrets, QObject* parent = nullptr);

    const SettingsState& state() const { return m_state; }

    // Replaces the state with the stored settings.
    QCoro::Task<void> loadSettings();

    QString rcloneConfigPassword() const { return m_state.rcloneConfigPassword; }

    // Each update does nothing when the value equals the current one; otherwise it
    // replaces the state (watchers are told at once) and writes the stored form.
    void updateUILanguage(UILanguage v);
    void updateLaunchAtLogin(bool v);
    void updateThemeMode(ThemeMode v);
    void updateThemeColor(quint32 argb);
    void updateExplorerViewLayout(ExplorerViewLayout v);
    void updateShowDownloadJobs(bool v);
    void updateShowUploadJobs(bool v);
    void updateShowSyncJobs(bool v);
    void updateShowJobStateLog(bool v);
    void updateConfirmDragAndDrop(bool v);
    void updateShowComparisonCompleted(bool v);
    void updateConfirmDeleteFilesCompare(bool v);
    void updateLocalRcloneLocation(const QString& v);
    void updateLocalRcloneConfigLocation(const QString& v);
    void updateDefaultDownloadFolder(const QString& v);
    void updateDefaultUploadFolder(const QString& v);
    void updateRcloneLogEnabled(bool v);
    void updateRcloneLogFolder(const QString& v);
    void updateRcloneLogFileName(const QString& v);
    void updateRcloneLogLevel(RcloneLogLevel v);
    void updateRcloneGlobalFlags(const QString& v);
    void updateRcloneConfigPassword(const QString& v);
    void updateRcloneConfigPasswordCommand(const QString& v);
    void updateKillRcloneWithApp(bool v);
    void updateLocalRclonePort(int v);
    void updateCheckForUpdatesAutomatically(bool v);
    void updateBrightness(Brightness v);

    // Back to the defaults, except the three confirmation flags and
    // showDuplicateNameDialog. Changes only the stored launch-at-login flag.
    void restoreAll();

    // Writes a bool, integer or text under `key`; any other kind writes nothing.
    void saveSetting(const QString& key, const QVariant& value);
    // Writes the rclone configuration password into the secret store (not awaited
    // by the updates). A refused write is logged without the password and
    // announced by configPasswordNotSaved; when the state holds the refused
    // value, it gets back the value the store still holds.
    QCoro::Task<bool> saveSecureSetting(QString value);
    // Completes once no write of the configuration password is under way (at
    // once when none is), so that a start of rclone reads what was stored.
    QCoro::Task<void> configPasswordWritten();

signals:
    // The state was replaced.
    void changed();
    // The language changed (the interface switches to the new locale).
    void languageChanged(UILanguage language);
    // The secret store refused the configuration password (its reason, never
    // the password); the state holds what the store still holds.
    void configPasswordNotSaved(const QString& reason);
    // The last running write of the configuration password has ended.
    void configPasswordWritesDone();

private:
    void replace(const SettingsState& next);
    template <typename T, typename F>
    bool set(T SettingsState::*field, const T& value, F&& write);

    Preferences& m_prefs;
    SecretStore& m_secrets;
    SettingsState m_state;
    // What the secret store holds, as far as this controller knows.
    QString m_storedConfigPassword;
    int m_configPasswordWrites = 0;
};
