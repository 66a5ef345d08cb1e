#pragma once
// What other parts of the program give the explorer: the job editor, the mount
// dialog, the remote wizard and the remote overview's cards. The composition
// root fills one table and hands it to every explorer panel it makes, which
// passes it on to the tab views it makes (and they to their folder trees, as
// tab commands). A member left empty shows its entry or button disabled and
// the overview with plain cards (the views built in tests); the composition
// root fills every one (see complete()).

#include "controller/file_operation.h"
#include "model/remote_item.h"

#include <QString>
#include <functional>

class QWidget;

struct ExplorerServices {
    // Opens the job editor for a one-off sync whose source is the panel's
    // recorded tab information (TabConfig::tabInfo).
    std::function<void(int panelIndex)> showSyncJobDialog;
    // Opens the mount dialog with the panel's recorded remote and path as
    // defaults; -1: no panel preselected.
    std::function<void(int panelIndex)> showMountDialog;
    // The remote wizard for a new remote; `onNewRemoteAdded` once one was saved.
    std::function<void(std::function<void()> onNewRemoteAdded)> newRemote;
    // The remote wizard for an existing remote; `onDone` after a change was saved.
    std::function<void(const QString& remoteName, std::function<void()> onDone)> editRemote;
    // A compact card for the panel's remote overview; `onChanged` after the
    // card changed the remote.
    std::function<QWidget*(RemoteItemPtr remote, int panelIndex, std::function<void()> onChanged)> remoteCard;
    // Who is asked when a paste, drop, upload or download meets names the
    // destination holds already, and who picks this computer's files.
    TransferAskers transferAskers;

    // Every member is given.
    bool complete() const {
        return showSyncJobDialog && showMountDialog && newRemote && editRemote && remoteCard &&
               transferAskers.clash && transferAskers.pickers;
    }
};
