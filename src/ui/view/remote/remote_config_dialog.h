#pragma once
// The wizard that creates a remote, or edits one, on the selected rclone server:
// 1 Provider (a backend of rclone's provider list), 2 Options (the backend's
// settings), 3 Name, 4 Save (what is missing, or ready). All four pages stay
// built, so what was typed survives moves between them. Backends that rclone can
// only configure interactively are handed to a console running "rclone config".

#include "controller/api/api.h"
#include "model/provider_item.h"

#include <functional>
#include <optional>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

class BusyOverlay;
class LabeledField;
class ProviderListModel;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class WizardStepIndicator;
class CustomFilledButton;
class CustomTextButton;

class RemoteConfigDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the wizard on the dialog layer and returns at once. A click outside or
    // the close button closes it without saving. `onNewRemoteAdded` runs after a
    // successful save (and after the console configuration is confirmed).
    static RemoteConfigDialog* show(const QString& title,
                                    std::optional<QString> editRemoteName = std::nullopt,
                                    std::function<void()> onNewRemoteAdded = {});

    RemoteConfigDialog(const QString& title, std::optional<QString> editRemoteName,
                       std::function<void()> onNewRemoteAdded, QWidget* parent = nullptr);
    ~RemoteConfigDialog() override;

    // --- State ----------------------------------------------------------------
    int currentPage() const { return m_page; }
    int selectedRow() const { return m_selectedRow; }
    const ProviderItem& selectedProvider() const { return m_selected; }
    // Names of the providers the list shows, in order.
    QStringList shownProviderNames() const;
    QString providerValue() const { return m_providerValue; }
    bool advancedShown() const { return m_advanced; }
    bool isReady() const { return m_ready; }
    bool isLoading() const { return m_loading; }
    QString remoteName() const { return m_remoteName; }
    // Why the typed name cannot be saved, or "" (also while it is empty).
    QString remoteNameProblem() const;
    // Step `step` (1..4) counts as complete.
    bool checkComplete(int step) const;
    // The field of the option named `name`, or null; whether a row of that name
    // is shown. Options of one name may come once per provider group (S3's
    // "endpoint"): the one shown for the chosen provider counts, else the first.
    LabeledField* optionField(const QString& name) const;
    bool isOptionShown(const QString& name) const;
    QListView* providerList() const { return m_list; }
    WizardStepIndicator* stepIndicator() const { return m_steps; }
    BusyOverlay* busyOverlay() const;

    // Something was chosen, typed or loaded since the wizard opened (or since
    // the remote to edit was loaded): closing now would throw it away.
    bool hasUnsavedInput() const;

    // --- Actions --------------------------------------------------------------
    void goToPage(int page);
    void nextPage();
    void previousPage();
    void filterSearchResults(const QString& text);
    void onSelectedProvider(int row);
    void setAdvancedShown(bool shown);
    void setLoading(bool loading);
    // The drop-down button of an option's field: its examples for the chosen
    // provider, or true/false. By name: the option of that name shown now.
    void openOptionSheet(const QString& optionName);
    void openOptionSheet(int optionIndex);

signals:
    // The edit load has ended (whether or not it found the remote).
    void editLoaded();
    // A save has ended with this result, after its alert or closing.
    void saveFinished(bool ok);

private:
    struct OptionRow {
        int option = -1; // index into m_selected.options
        QWidget* row = nullptr;
        LabeledField* field = nullptr;
        QAction* dropDown = nullptr; // shown while the option has examples (or is a flag)
    };
    // The row of the option named `name` shown now, else the first of that name.
    const OptionRow* optionRow(const QString& name) const;

    void buildProviderPage(QWidget* page);
    void buildOptionsPage(QWidget* page);
    void buildNamePage(QWidget* page);
    void buildSavePage(QWidget* page);
    void rebuildOptionRows();
    // Takes the provider list that arrived after the wizard opened without one,
    // or says why it did not come.
    void adoptArrivedProviders();
    // The notice of a failed read on the provider page, with its Try again
    // button running `retry`; hidden by hideLoadFailure (and by a retry).
    void showLoadFailure(const QString& text, std::function<void()> retry);
    void hideLoadFailure();
    void refresh();
    void updateOptionRows();
    void updateSavePage();
    void validateOptionsForm();
    void onOptionEdited(int optionIndex, const QString& text);
    void scrollToIndex(int row);
    void launchConsoleConfiguration();
    void showSaveErrorDialog(const QString& message);
    // The selected provider as it is saved: stored passwords the user did not
    // retype are not sent.
    ProviderItem parametersToSave() const;
    // The provider, its option texts and the name, as one text.
    QString inputFingerprint() const;
    // After Next or Back: the page's first field, else the button in the
    // pressed one's place (never the close button).
    void focusPage();

    static QCoro::Task<void> loadRemoteToEdit(QPointer<RemoteConfigDialog> self);
    // The connected rclone's version: its rule for remote names.
    static QCoro::Task<void> loadServerVersion(QPointer<RemoteConfigDialog> self);
    static QCoro::Task<void> save(QPointer<RemoteConfigDialog> self);
    static QCoro::Task<void> launchTerminalWithCommand();

    // What the caller gave.
    QString m_title;
    std::optional<QString> m_editRemoteName;
    std::function<void()> m_onNewRemoteAdded;

    // State.
    int m_page = 1;
    QList<ProviderItem> m_providers; // deep copies of the provider list
    QList<int> m_shown;              // indexes into m_providers
    int m_selectedRow = -1;          // into m_shown
    ProviderItem m_selected;
    QString m_searchText;
    bool m_editLoadEnded = false;    // the remote to edit was read (with or without its backend)
    bool m_advanced = false;
    QString m_providerValue;
    QString m_remoteName;
    std::optional<API::ServerVersion> m_server;
    bool m_ready = false;
    bool m_loading = false;
    bool m_formValidated = false;
    // Password options (indexes into m_selected.options) whose text is the value
    // rclone stored, as loaded for an edit and not typed since.
    QSet<int> m_storedSecrets;
    QString m_savePageShown; // what the Save page shows, to rebuild it only on change
    QString m_openedInput;   // the input when the wizard opened (or the edited remote was loaded)

    // Views.
    WizardStepIndicator* m_steps = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_notice = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_searchLabel = nullptr;
    QListView* m_list = nullptr;
    ProviderListModel* m_model = nullptr;
    QLabel* m_icloudNotice = nullptr;
    QWidget* m_loadFailed = nullptr;
    QLabel* m_loadFailedText = nullptr;
    std::function<void()> m_retry;
    QScrollArea* m_optionsScroll = nullptr;
    QWidget* m_optionsBox = nullptr;
    QList<OptionRow> m_optionRows;
    CustomTextButton* m_advancedButton = nullptr;
    LabeledField* m_nameField = nullptr;
    QLabel* m_nameInfo = nullptr;
    QWidget* m_savePage = nullptr;
    QVBoxLayout* m_saveLayout = nullptr;
    CustomFilledButton* m_back = nullptr;
    CustomFilledButton* m_next = nullptr;
    CustomFilledButton* m_save = nullptr;
    QPointer<BusyOverlay> m_overlay;
};
