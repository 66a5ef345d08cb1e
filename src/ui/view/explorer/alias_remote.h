#pragma once
// The star at the end of an explorer tab's path field: it turns the tab's
// selected folder into a remote of its own (an rclone "alias" remote pointing at
// the folder) and opens the new remote in a new tab of the same panel.

#include "model/file_item.h"
#include "model/remote_item.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QValidator>
#include <QWidget>

class ExplorerView;
class QAbstractButton;
class QLineEdit;

// Whether a remote is an alias (its type compared without regard to case):
// the one rule of the tab's path row and of its folder menu.
bool isAliasRemote(const RemoteItemPtr& remote);

// The star of a tab view: filled and disabled on an alias tab, outlined with
// its tooltip otherwise; a press offers the folder's default name in the dialog.
QAbstractButton* buildAliasButton(ExplorerView* view);

// The name offered for `folder`: its name on a local tab, otherwise its remote,
// "_" and its name; every character but A–Z, a–z, 0–9, "_", "-" and "." removed.
QString defaultAliasName(const FileItemPtr& folder, bool localTab);
// What the alias points at: remote + path for a root ending in "/" ("C:/", "/"),
// otherwise remote + ":" + path.
QString aliasTarget(const FileItemPtr& folder);

// The alias name field's rule: the allowed characters only (others typed or
// pasted are dropped), at most 80 of them.
class AliasNameValidator : public QValidator {
public:
    static constexpr int kMaxLength = 80;
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class CreateAliasDialog : public QWidget {
    Q_OBJECT
public:
    // Shows the dialog for the folder of the tab in panel `panelIndex`; returns at once.
    static QPointer<CreateAliasDialog> show(int panelIndex, FileItemPtr folder, const QString& defaultName);

    CreateAliasDialog(int panelIndex, FileItemPtr folder, const QString& defaultName, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QWidget* createButton() const { return m_create; }

    // Creates the alias named by the field; true when it was created (the new
    // tab is open and the dialog closed). Refusals and failures are shown.
    QCoro::Task<bool> createAlias();

protected:
    void showEvent(QShowEvent* e) override;

private:
    int m_panelIndex;
    FileItemPtr m_folder;
    QLineEdit* m_name = nullptr;
    QWidget* m_create = nullptr;
    QString m_openedName;  // the name the dialog opened with
};
