/*
 * Loads the application's settings from a preference store and a secret store, holds them as one
 * SettingsState, and writes changes back. Loading builds the state from the preference store at
 * once and adds the rclone configuration password when the secret store answers. The update
 * methods replace the state, announce it with changed() and save the new value under its key; the
 * password goes through a coroutine that rolls the state back if the write is refused.
 * Enumerations are stored either as a number or as a name, so the lists and name tables near the
 * top are part of the stored format.
 */
#include "controller/provider/settings_controller.h"

#include "l10n/app_localizations.h"
#include "platform/secret_store.h"

#include <optional>
#include "util/log.h"
#include "util/preferences.h"
#include "util/rclone_path.h"

#include <QCoroSignal>
#include <QPointer>

namespace settings {

namespace key {
// These strings are the stored format: changing one makes values already saved under the old key
// unreachable, and the setting falls back to its default.
const QString checkForUpdatesAutomatically = QStringLiteral("vemto.checkForUpdatesAutomatically");
const QString launchAtLogin = QStringLiteral("vemto.launchAtLogin");
const QString localRclonePort = QStringLiteral("vemto.localRclonePort");
const QString uiLanguage = QStringLiteral("vemto.uiLanguage");
const QString explorerViewLayout = QStringLiteral("vemto.explorerViewLayout");
const QString rcloneLocation = QStringLiteral("vemto.rcloneLocation");
const QString rcloneConfigLocation = QStringLiteral("vemto.rcloneConfigLocation");
const QString defaultDownloadFolder = QStringLiteral("vemto.defaultDownloadFolder");
const QString defaultUploadFolder = QStringLiteral("vemto.defaultUploadFolder");
const QString brightness = QStringLiteral("vemto.brightness");
const QString confirmDragAndDrop = QStringLiteral("vemto.confirmDragAndDrop");
const QString showComparisonCompleted = QStringLiteral("vemto.showComparisonCompleted");
const QString showDuplicateNameDialog = QStringLiteral("vemto.showDuplicateNameDialog");
const QString confirmDeleteFilesCompare = QStringLiteral("vemto.confirmDeleteFilesCompare");
const QString themeColor = QStringLiteral("vemto.themeColor");
const QString themeMode = QStringLiteral("vemto.themeMode");
const QString showDownloadJobs = QStringLiteral("vemto.showDownloadJobs");
const QString showUploadJobs = QStringLiteral("vemto.showUploadJobs");
const QString showSyncJobs = QStringLiteral("vemto.showSyncJobs");
const QString showJobStateLog = QStringLiteral("vemto.showJobStateLog");
const QString rcloneLogFolder = QStringLiteral("vemto.rcloneLogFolder");
const QString rcloneLogFileName = QStringLiteral("vemto.rcloneLogFileName");
const QString rcloneGlobalFlags = QStringLiteral("vemto.rcloneGlobalFlags");
// Names the entry in the secret store, and also the clear-text entry that readConfigPassword looks
// for in the preference store.
const QString rcloneConfigPassword = QStringLiteral("vemto.rcloneConfigPassword");
const QString rcloneConfigPasswordCommand = QStringLiteral("vemto.rcloneConfigPasswordCommand");
const QString rcloneLogLevel = QStringLiteral("vemto.rcloneLogLevel");
const QString rcloneLogEnabled = QStringLiteral("vemto.rcloneLogEnabled");
const QString killRcloneWithApp = QStringLiteral("vemto.killRcloneWithApp");
} // namespace key

// The order matters for storage: updateUILanguage saves the enumerator's number and enumByIndex
// reads it back as a position in this list, so the two must agree. A stored 3 gives german.
// Inserting a language in the middle would change the meaning of numbers already saved.
const QList<UILanguage>& allLanguages() {
    static const QList<UILanguage> v{UILanguage::english,           UILanguage::korean,
                                     UILanguage::french,            UILanguage::german,
                                     UILanguage::chineseSimplified, UILanguage::chineseTraditional,
                                     UILanguage::japanese,          UILanguage::spanish};
    return v;
}
// Read back by position like the languages: a stored 0 gives horizontal and 1 gives vertical.
const QList<ExplorerViewLayout>& allLayouts() {
    static const QList<ExplorerViewLayout> v{ExplorerViewLayout::horizontal, ExplorerViewLayout::vertical};
    return v;
}
// Stored by name rather than by position, so reordering this list does not affect saved values; a
// level left out of it could not be read back.
const QList<RcloneLogLevel>& allLogLevels() {
    static const QList<RcloneLogLevel> v{RcloneLogLevel::debug, RcloneLogLevel::info, RcloneLogLevel::notice,
                                         RcloneLogLevel::error};
    return v;
}
const QList<ThemeMode>& allThemeModes() {
    static const QList<ThemeMode> v{ThemeMode::system, ThemeMode::light, ThemeMode::dark};
    return v;
}

// The enumerator's number is the index into the table, so the table must follow the numeric order
// of the enumeration and have an entry for each value; a missing entry would mean a read past its
// end.
QString name(UILanguage v) {
    static const char* const names[] = {"english",           "korean",  "french",  "german", "chineseSimplified",
                                        "chineseTraditional", "japanese", "spanish"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}
QString name(ExplorerViewLayout v) {
    return v == ExplorerViewLayout::vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}
// Indexed by the enumerator's number, like the languages. These words are also what byName
// compares stored text with, so changing one orphans saved levels.
QString name(RcloneLogLevel v) {
    static const char* const names[] = {"debug", "info", "notice", "error"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}
QString name(ThemeMode v) {
    static const char* const names[] = {"system", "light", "dark"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}

// Gives the qualified form, such as "ThemeMode.dark". byName matches the bare name, so this form
// cannot be read back through it.
QString toString(UILanguage v) { return QStringLiteral("UILanguage.") + name(v); }
QString toString(ExplorerViewLayout v) { return QStringLiteral("ExplorerViewLayout.") + name(v); }
QString toString(RcloneLogLevel v) { return QStringLiteral("RcloneLogLevel.") + name(v); }
QString toString(ThemeMode v) { return QStringLiteral("ThemeMode.") + name(v); }

QString title(UILanguage v) {
    // Each language is named in its own words ("Deutsch", "日本語"), whatever the
    // window's language: a user finds their own language in a list they cannot read.
    const AppLocalizations& t = AppLocalizations::lookup(localeOf(v));
    switch (v) {
    case UILanguage::english: return t.languageEnglish();
    case UILanguage::korean: return t.languageKorean();
    case UILanguage::french: return t.languageFrench();
    case UILanguage::german: return t.languageGerman();
    case UILanguage::chineseSimplified: return t.languageChineseSimplified();
    case UILanguage::chineseTraditional: return t.languageChineseTraditional();
    case UILanguage::japanese: return t.languageJapanese();
    case UILanguage::spanish: return t.languageSpanish();
    }
    // Reached just for a number outside the enumeration. With no default label in the switch,
    // compilers can warn when a new language is not handled.
    return t.languageEnglish();
}
// The upper-case form, such as "NOTICE", serves both as the level handed to rclone and as the
// stored text.
QString title(RcloneLogLevel v) { return name(v).toUpper(); }

QLocale localeOf(UILanguage v) {
    switch (v) {
    case UILanguage::english: return QLocale(QLocale::English, QLocale::UnitedStates);
    case UILanguage::korean: return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case UILanguage::french: return QLocale(QLocale::French, QLocale::France);
    case UILanguage::german: return QLocale(QLocale::German, QLocale::Germany);
    // Both Chinese variants share one language code, so script and territory are spelled out to
    // keep them apart when the texts are looked up.
    case UILanguage::chineseSimplified: return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case UILanguage::chineseTraditional:
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case UILanguage::japanese: return QLocale(QLocale::Japanese, QLocale::Japan);
    case UILanguage::spanish: return QLocale(QLocale::Spanish, QLocale::Spain);
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

namespace {
// Matches without regard to case, since themes are saved as "dark" but log levels as "NOTICE".
// Absent text and unknown names both give nullopt, which leaves the choice of default to the
// caller. An empty text matches nothing, because no name is empty.
template <typename E>
std::optional<E> byName(const std::optional<QString>& text, const QList<E>& values) {
    if (!text)
        return std::nullopt;
    const QString wanted = text->toLower();
    for (E v : values)
        if (name(v).toLower() == wanted)
            return v;
    return std::nullopt;
}
} // namespace

std::optional<ThemeMode> themeModeByName(const std::optional<QString>& text) { return byName(text, allThemeModes()); }
std::optional<RcloneLogLevel> logLevelByName(const std::optional<QString>& text) {
    return byName(text, allLogLevels());
}

QString defaultLogFolderPath() { return getDefaultLogFolderPath(); }

const QString& defaultGlobalFlags() {
    return kDefaultRcloneGlobalFlags;
}
// Handed out by reference, so the string has to outlive the call; the static local sees to that.
const QString& defaultLogFileName() {
    static const QString s = QStringLiteral("rclone.log");
    return s;
}

} // namespace settings

namespace {
using namespace settings;

// An index into an enumeration; an absent, non-numeric or out-of-range value
// gives the fallback.
template <typename E>
E enumByIndex(const Preferences& prefs, const QString& k, const QList<E>& values, E fallback) {
    if (!prefs.hasInt(k))
        return fallback;
    // Read as 64 bits and checked before narrowing: 4294967296 cast to int first would typically
    // become 0 and pass as the first entry. With the two layouts, a stored 2 fails 2 < 2 and gives
    // the fallback.
    const qint64 i = prefs.getInt64(k);
    return i >= 0 && i < values.size() ? values.at(static_cast<int>(i)) : fallback;
}

// Keeps a key that is absent apart from one that holds an empty text, which getString alone would
// not show.
std::optional<QString> optionalString(const Preferences& prefs, const QString& k) {
    if (!prefs.contains(k))
        return std::nullopt;
    return prefs.getString(k);
}

// Returns a reference to the pointer itself, so instance() and setInstance() can assign through
// it. The static local is initialised on first use, which avoids depending on the order of static
// initialisation across source files.
SettingsController*& processController() {
    static SettingsController* c = nullptr;
    return c;
}
} // namespace

namespace {
// Declared ahead because createFromPreferences uses both before their definitions further down.
SettingsState plainFromPreferences(Preferences* prefs);
QCoro::Task<std::optional<QString>> readConfigPassword(Preferences* prefs, SecretStore* secrets);
} // namespace

// Builds a state without needing a controller. Both pointers must stay valid until the task
// finishes, as they are used after the first suspension. A secret store that cannot be read looks
// the same here as no password: both give an empty string.
QCoro::Task<SettingsState> SettingsState::createFromPreferences(Preferences* prefs, SecretStore* secrets) {
    SettingsState s = plainFromPreferences(prefs);
    const std::optional<QString> password = co_await readConfigPassword(prefs, secrets);
    s.rcloneConfigPassword = password.value_or(QString());
    co_return s;
}

namespace {
// The configuration password (moved out of the preference store first when an
// older version left it there); none when the secret store could not say.
QCoro::Task<std::optional<QString>> readConfigPassword(Preferences* prefs, SecretStore* secrets) {
    // An older version kept it in clear text.
    const QString plain = prefs->getString(key::rcloneConfigPassword);
    // An empty leftover entry does not count as a password; the secret store is asked instead.
    if (prefs->contains(key::rcloneConfigPassword) && !plain.isEmpty()) {
        const SecretResult moved = co_await secrets->write(key::rcloneConfigPassword, plain);
        // The clear-text entry is removed after the secret store has confirmed the write, so a
        // failure in between cannot lose the password.
        if (moved.ok())
            prefs->remove(key::rcloneConfigPassword);
        else // keep the only copy where it is rather than lose it
            appLogError(QStringLiteral("loadSettings - Error: cannot move the configuration password into the "
                                       "secret store: ") +
                        moved.error);
        // Returned whether or not the move succeeded, so the password works in this session. After
        // a failed move the entry is still there and the next load tries again.
        co_return plain;
    }
    const SecretResult stored = co_await secrets->read(key::rcloneConfigPassword);
    if (stored.ok())
        co_return stored.value;
    // A missing entry is a definite answer, an empty password. Other errors give nullopt, which
    // lets loadSettings keep the password it already has rather than clear it.
    if (stored.notFound())
        co_return QString();
    appLogWarning(QStringLiteral("loadSettings - cannot read the configuration password: ") + stored.error);
    co_return std::nullopt;
}

// Every setting but the configuration password, from the preference store alone.
SettingsState plainFromPreferences(Preferences* prefs) {
    SettingsState s;
    // 1. Language, and its locale.
    s.uiLanguage = enumByIndex(*prefs, key::uiLanguage, allLanguages(), UILanguage::english);
    s.locale = localeOf(s.uiLanguage);

    // 3. Plain values, each with its default.
    s.checkForUpdatesAutomatically = prefs->getBool(key::checkForUpdatesAutomatically, true);
    s.launchAtLogin = prefs->getBool(key::launchAtLogin, false);
    s.localRclonePort = prefs->getInt(key::localRclonePort, kDefaultLocalRclonePort);
    // A stored port outside 0 to 65535, such as 70000, is replaced by the default in the state;
    // the stored value itself is left as it is.
    if (s.localRclonePort < 0 || s.localRclonePort > 65535)
        s.localRclonePort = kDefaultLocalRclonePort;
    s.localRcloneLocation = prefs->getString(key::rcloneLocation);
    s.localRcloneConfigLocation = prefs->getString(key::rcloneConfigLocation);
    s.defaultDownloadFolder = prefs->getString(key::defaultDownloadFolder);
    s.defaultUploadFolder = prefs->getString(key::defaultUploadFolder);
    s.confirmDragAndDrop = prefs->getBool(key::confirmDragAndDrop, true);
    s.showComparisonCompleted = prefs->getBool(key::showComparisonCompleted, true);
    s.showDuplicateNameDialog = prefs->getBool(key::showDuplicateNameDialog, true);
    s.confirmDeleteFilesCompare = prefs->getBool(key::confirmDeleteFilesCompare, true);
    s.showDownloadJobs = prefs->getBool(key::showDownloadJobs, true);
    s.showUploadJobs = prefs->getBool(key::showUploadJobs, true);
    s.showSyncJobs = prefs->getBool(key::showSyncJobs, true);
    s.showJobStateLog = prefs->getBool(key::showJobStateLog, true);
    s.rcloneLogFileName = prefs->getString(key::rcloneLogFileName, defaultLogFileName());
    s.rcloneGlobalFlags = prefs->getString(key::rcloneGlobalFlags, defaultGlobalFlags());
    s.rcloneConfigPasswordCommand = prefs->getString(key::rcloneConfigPasswordCommand);
    s.rcloneLogEnabled = prefs->getBool(key::rcloneLogEnabled, false);
    s.killRcloneWithApp = prefs->getBool(key::killRcloneWithApp, true);

    // 4. Theme colour: a 32-bit ARGB value.
    s.themeColor = kMaterialBlue;
    if (prefs->hasInt(key::themeColor)) {
        // Needs 64 bits: an opaque colour such as 0xFF000000 is 4278190080, above the largest
        // 32-bit signed integer. A negative or larger value keeps the default set above.
        const qint64 argb = prefs->getInt64(key::themeColor);
        if (argb >= 0 && argb <= 0xFFFFFFFFll)
            s.themeColor = static_cast<quint32>(argb);
    }
    // 5-7. Enumerations.
    s.themeMode = themeModeByName(optionalString(*prefs, key::themeMode)).value_or(ThemeMode::system);
    s.explorerViewLayout =
        enumByIndex(*prefs, key::explorerViewLayout, allLayouts(), ExplorerViewLayout::horizontal);
    // The text was saved in upper case by updateRcloneLogLevel; the case-insensitive match turns
    // "ERROR" back into the error level. An absent or unknown text gives notice.
    s.rcloneLogLevel = logLevelByName(optionalString(*prefs, key::rcloneLogLevel)).value_or(RcloneLogLevel::notice);
    // 8. Log folder: absent gives the documents folder; an empty text stays empty.
    s.rcloneLogFolder = prefs->contains(key::rcloneLogFolder) ? prefs->getString(key::rcloneLogFolder)
                                                              : defaultLogFolderPath();
    // 9. Brightness.
    s.brightness = prefs->getBool(key::brightness, false) ? Brightness::Dark : Brightness::Light;
    return s;
}

} // namespace

// Picks out what an embedded rclone needs from the state. The log path is filled in even when
// logging is off, so readers must look at logEnabled. The configuration password and its command
// are not copied here.
RcloneSettings embeddedRcloneSettings(const SettingsState& s) {
    RcloneSettings r;
    r.logEnabled = s.rcloneLogEnabled;
    r.logFilePath = joinLogFilePath(s.rcloneLogFolder, s.rcloneLogFileName);
    r.logLevel = settings::title(s.rcloneLogLevel);
    r.globalFlags = s.rcloneGlobalFlags;
    r.configPath = s.localRcloneConfigLocation;
    r.rclonePath = s.localRcloneLocation;
    return r;
}

// Creates the controller on first use, without a parent, so no QObject parent will delete it. A
// controller given to setInstance beforehand is returned instead, and neither store singleton is
// then touched here.
SettingsController& SettingsController::instance() {
    SettingsController*& c = processController();
    if (!c)
        c = new SettingsController(Preferences::instance(), SecretStore::instance());
    return *c;
}

// Lets a caller ask whether a controller exists without creating one, as instance() would.
bool SettingsController::hasInstance() { return processController() != nullptr; }

// Replaces the pointer without deleting the controller it held before. After passing null, the
// next instance() call builds a fresh one.
void SettingsController::setInstance(SettingsController* controller) { processController() = controller; }

// Reads nothing from the stores; the state keeps its initial values until loadSettings runs.
SettingsController::SettingsController(Preferences& prefs, SecretStore& secrets, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_secrets(secrets) {}

// Works in two steps. A QCoro task runs at once up to its first suspension, so the plain settings
// are in place when the call returns, even if the caller does not await it; the password may
// follow later with a second changed().
QCoro::Task<void> SettingsController::loadSettings() {
    // The controller may be destroyed while the secret store is working; this pointer then turns
    // null, and members must not be touched after the wait without checking it.
    QPointer<SettingsController> self(this);
    SettingsState loaded = plainFromPreferences(&m_prefs);
    loaded.rcloneConfigPassword = m_state.rcloneConfigPassword; // until the secret store answers
    const bool languageMoved = loaded.uiLanguage != m_state.uiLanguage;
    replace(loaded);
    if (languageMoved)
        emit languageChanged(loaded.uiLanguage);
    const std::optional<QString> password = co_await readConfigPassword(&m_prefs, &m_secrets);
    // No answer from the store leaves the password in the state as it was.
    if (!self || !password)
        co_return;
    // Recorded before the comparison, because saveSecureSetting falls back to this value after a
    // refused write, also when the state needs no change now.
    m_storedConfigPassword = *password;
    if (*password == m_state.rcloneConfigPassword)
        co_return;
    // Starts from the current state rather than from the one loaded above, so settings changed
    // during the wait are kept.
    SettingsState next = m_state;
    next.rcloneConfigPassword = *password;
    replace(next);
}

// The single place where m_state is assigned, so a change cannot go unannounced. The assignment
// comes first: slots connected directly to changed() already read the new state.
void SettingsController::replace(const SettingsState& next) {
    m_state = next;
    emit changed();
}

// Shared path of the simple setters. An equal value returns false with no signal and no write.
// Otherwise the state is replaced and announced before write runs, so a directly connected slot
// may still find the old value in the store. T is deduced from both the field and the value, so
// their types must match exactly.
template <typename T, typename F>
bool SettingsController::set(T SettingsState::*field, const T& value, F&& write) {
    if (m_state.*field == value)
        return false;
    SettingsState next = m_state;
    next.*field = value;
    replace(next);
    write();
    return true;
}

// Picks the store's setter from the type held by the variant. Integer types share one 64-bit path.
// Other types are dropped silently by the default branch, so a setting of a new type needs a case
// here first.
void SettingsController::saveSetting(const QString& k, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool: m_prefs.setBool(k, value.toBool()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: m_prefs.setInt(k, value.toLongLong()); break;
    case QMetaType::QString: m_prefs.setString(k, value.toString()); break;
    default: break;
    }
}

// The value is taken by copy because the coroutine uses it after suspending, when a reference to
// the caller's string might no longer be valid.
QCoro::Task<bool> SettingsController::saveSecureSetting(QString value) {
    QPointer<SettingsController> self(this);
    // Counted before the first suspension, so that a configPasswordWritten() called right after an
    // update already sees the write as pending.
    ++m_configPasswordWrites;
    const SecretResult r = co_await m_secrets.write(key::rcloneConfigPassword, value);
    // The counter and the state are members, so with the controller gone the result is all that
    // can be handed back.
    if (!self)
        co_return r.ok();
    --m_configPasswordWrites;
    if (r.ok()) {
        m_storedConfigPassword = value;
    } else {
        // The rollback below applies only while the state still shows the refused value. Say the
        // store holds "a" and the user enters "b", then "c": if the write of "b" fails late, the
        // state already says "c" and is left alone. Were it still "b", it would return to "a".
        appLogError(QStringLiteral("saveSecureSetting - Error: ") + r.error);
        // The state says what the store holds: a password that was not saved
        // is not set, and rclone would not get it at its next start.
        if (m_state.rcloneConfigPassword == value && value != m_storedConfigPassword) {
            SettingsState next = m_state;
            next.rcloneConfigPassword = m_storedConfigPassword;
            replace(next);
        }
        emit configPasswordNotSaved(r.error);
    }
    // Writes can overlap; the signal waits for the last one to finish. With two pending, the first
    // takes the counter from 2 to 1 and stays quiet, the second reaches 0 and announces it.
    if (m_configPasswordWrites == 0)
        emit configPasswordWritesDone();
    co_return r.ok();
}

// Lets a caller wait until pending password writes have finished, for instance before rclone is
// started. With none pending it finishes at once; waiting for the signal then would hang until
// some later write. It does not tell whether the writes succeeded.
QCoro::Task<void> SettingsController::configPasswordWritten() {
    if (m_configPasswordWrites > 0)
        co_await qCoro(this, &SettingsController::configPasswordWritesDone);
}

// Does not use set(), because language and locale must change together in one step and the order
// of saving and announcing is reversed here.
void SettingsController::updateUILanguage(UILanguage v) {
    if (m_state.uiLanguage == v)
        return;
    SettingsState next = m_state;
    next.uiLanguage = v;
    next.locale = localeOf(v);
    // Stored first: the interface follows the stored language at once, so whoever
    // rebuilds on the state change below already reads the new texts.
    saveSetting(key::uiLanguage, static_cast<int>(v));
    replace(next);
    // Comes after changed(), as in loadSettings, so a listener already finds the new language and
    // locale in the state.
    emit languageChanged(v);
}

// This setter and those below it name a field and a key and leave the comparison, the signal and
// the order of work to set(). The key must be the one plainFromPreferences reads, and the value
// must have the type it expects there.
void SettingsController::updateLaunchAtLogin(bool v) {
    set(&SettingsState::launchAtLogin, v, [&] { saveSetting(key::launchAtLogin, v); });
}
// Saved as a bare name such as "dark", which themeModeByName reads back.
void SettingsController::updateThemeMode(ThemeMode v) {
    set(&SettingsState::themeMode, v, [&] { saveSetting(key::themeMode, name(v)); });
}
// Widened to 64 bits so that the colour is stored as a positive number, which the range check on
// loading requires.
void SettingsController::updateThemeColor(quint32 argb) {
    set(&SettingsState::themeColor, argb, [&] { saveSetting(key::themeColor, static_cast<qint64>(argb)); });
}
// Saved as the enumerator's number, which is read back as a position in allLayouts().
void SettingsController::updateExplorerViewLayout(ExplorerViewLayout v) {
    set(&SettingsState::explorerViewLayout, v, [&] { saveSetting(key::explorerViewLayout, static_cast<int>(v)); });
}
void SettingsController::updateShowDownloadJobs(bool v) {
    set(&SettingsState::showDownloadJobs, v, [&] { saveSetting(key::showDownloadJobs, v); });
}
void SettingsController::updateShowUploadJobs(bool v) {
    set(&SettingsState::showUploadJobs, v, [&] { saveSetting(key::showUploadJobs, v); });
}
void SettingsController::updateShowSyncJobs(bool v) {
    set(&SettingsState::showSyncJobs, v, [&] { saveSetting(key::showSyncJobs, v); });
}
void SettingsController::updateShowJobStateLog(bool v) {
    set(&SettingsState::showJobStateLog, v, [&] { saveSetting(key::showJobStateLog, v); });
}
void SettingsController::updateConfirmDragAndDrop(bool v) {
    set(&SettingsState::confirmDragAndDrop, v, [&] { saveSetting(key::confirmDragAndDrop, v); });
}
void SettingsController::updateShowComparisonCompleted(bool v) {
    set(&SettingsState::showComparisonCompleted, v, [&] { saveSetting(key::showComparisonCompleted, v); });
}
void SettingsController::updateConfirmDeleteFilesCompare(bool v) {
    set(&SettingsState::confirmDeleteFilesCompare, v, [&] { saveSetting(key::confirmDeleteFilesCompare, v); });
}
void SettingsController::updateLocalRcloneLocation(const QString& v) {
    set(&SettingsState::localRcloneLocation, v, [&] { saveSetting(key::rcloneLocation, v); });
}
void SettingsController::updateLocalRcloneConfigLocation(const QString& v) {
    set(&SettingsState::localRcloneConfigLocation, v, [&] { saveSetting(key::rcloneConfigLocation, v); });
}
void SettingsController::updateDefaultDownloadFolder(const QString& v) {
    set(&SettingsState::defaultDownloadFolder, v, [&] { saveSetting(key::defaultDownloadFolder, v); });
}
void SettingsController::updateDefaultUploadFolder(const QString& v) {
    set(&SettingsState::defaultUploadFolder, v, [&] { saveSetting(key::defaultUploadFolder, v); });
}
void SettingsController::updateRcloneLogEnabled(bool v) {
    set(&SettingsState::rcloneLogEnabled, v, [&] { saveSetting(key::rcloneLogEnabled, v); });
}
void SettingsController::updateRcloneLogFolder(const QString& v) {
    set(&SettingsState::rcloneLogFolder, v, [&] { saveSetting(key::rcloneLogFolder, v); });
}
void SettingsController::updateRcloneLogFileName(const QString& v) {
    set(&SettingsState::rcloneLogFileName, v, [&] { saveSetting(key::rcloneLogFileName, v); });
}
// Saved in upper case through title(), unlike the theme mode; loading ignores case.
void SettingsController::updateRcloneLogLevel(RcloneLogLevel v) {
    set(&SettingsState::rcloneLogLevel, v, [&] { saveSetting(key::rcloneLogLevel, title(v)); });
}
void SettingsController::updateRcloneGlobalFlags(const QString& v) {
    set(&SettingsState::rcloneGlobalFlags, v, [&] { saveSetting(key::rcloneGlobalFlags, v); });
}
// The state shows the new password before the store has accepted it. Whoever depends on the stored
// value should await configPasswordWritten() first.
void SettingsController::updateRcloneConfigPassword(const QString& v) {
    // Never into the preference store; the write is started, not awaited (a
    // refused write puts the stored value back and is announced).
    set(&SettingsState::rcloneConfigPassword, v, [&] { [[maybe_unused]] auto write = saveSecureSetting(v); });
}
void SettingsController::updateRcloneConfigPasswordCommand(const QString& v) {
    set(&SettingsState::rcloneConfigPasswordCommand, v, [&] { saveSetting(key::rcloneConfigPasswordCommand, v); });
}
void SettingsController::updateKillRcloneWithApp(bool v) {
    set(&SettingsState::killRcloneWithApp, v, [&] { saveSetting(key::killRcloneWithApp, v); });
}
void SettingsController::updateLocalRclonePort(int v) {
    set(&SettingsState::localRclonePort, v, [&] { saveSetting(key::localRclonePort, v); });
}
void SettingsController::updateCheckForUpdatesAutomatically(bool v) {
    set(&SettingsState::checkForUpdatesAutomatically, v,
        [&] { saveSetting(key::checkForUpdatesAutomatically, v); });
}
// Stored as a boolean that is true for Dark, matching how loading reads it.
void SettingsController::updateBrightness(Brightness v) {
    set(&SettingsState::brightness, v, [&] { saveSetting(key::brightness, v == Brightness::Dark); });
}

// Goes through the update methods, so a value already at its default is neither announced nor
// saved again, while several changes give several changed() signals rather than one. The defaults
// repeat those in plainFromPreferences and must be kept in step with them, or a restored setting
// would differ from one never set.
void SettingsController::restoreAll() {
    updateUILanguage(UILanguage::english);
    updateBrightness(Brightness::Light);
    updateCheckForUpdatesAutomatically(true);
    updateLaunchAtLogin(false);
    updateLocalRclonePort(kDefaultLocalRclonePort);
    updateExplorerViewLayout(ExplorerViewLayout::horizontal);
    updateLocalRcloneLocation(QString());
    updateLocalRcloneConfigLocation(QString());
    updateDefaultDownloadFolder(QString());
    updateDefaultUploadFolder(QString());
    updateThemeColor(kMaterialBlue);
    updateThemeMode(ThemeMode::system);
    updateShowDownloadJobs(true);
    updateShowUploadJobs(true);
    updateShowSyncJobs(true);
    updateShowJobStateLog(true);
    // Writes the folder path out in full, so from then on the key exists and the stored path is
    // used, where an absent key would have the default worked out on each load.
    updateRcloneLogFolder(defaultLogFolderPath());
    updateRcloneLogFileName(defaultLogFileName());
    updateRcloneGlobalFlags(defaultGlobalFlags());
    // The entry is overwritten with "", also when the state already holds "".
    if (!m_state.rcloneConfigPassword.isEmpty())
        updateRcloneConfigPassword(QString());
    else
        saveSecureSetting(QString());
    updateRcloneConfigPasswordCommand(QString());
    updateRcloneLogLevel(RcloneLogLevel::notice);
    updateRcloneLogEnabled(false);
    updateKillRcloneWithApp(true);
}
