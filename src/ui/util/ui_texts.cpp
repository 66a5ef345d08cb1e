/*
 * Looks up display texts in the current localisation, either directly for fixed messages or by
 * matching a stored English word. The three matching functions compare the stored text with known
 * words and hand back the input itself when none fits, so names chosen by users or patterns pass
 * through. Their results are meant for display: a translated word fed back in would generally not
 * match again.
 */
#include "util/ui_texts.h"

#include "l10n/app_localizations.h"

namespace uiText {
namespace {
// Asked for on each call instead of being kept, so a text fetched after a language change is in
// the new language; strings already handed out do not change.
const AppLocalizations& t() { return AppLocalizations::current(); }
} // namespace
QString ok() { return t().ok(); }
QString close() { return t().close(); }
QString connecting() { return t().connecting(); }
QString notice() { return t().notice(); }
QString applicationLog() { return t().applicationLog(); }
QString warning() { return t().warning(); }
QString proceed() { return t().proceed(); }
QString runInBackgroundNotice() { return t().runInBackgroundNotice(); }
QString appRunningInBackgroundTitle() { return t().appRunningInBackgroundTitle(); }

// Labels match exactly, including case: "Dry run" is translated, "Dry Run" comes back as it is.
// Only the version probe is matched by its beginning, because more text may follow it.
QString jobType(const QString& label) {
    const AppLocalizations& l = t();
    if (label == QLatin1String("Copy"))
        return l.copy();
    if (label == QLatin1String("Move"))
        return l.move();
    if (label == QLatin1String("Download"))
        return l.download();
    // The trailing underscore is needed because delete is a C++ keyword.
    if (label == QLatin1String("Delete"))
        return l.delete_();
    if (label == QLatin1String("Sync"))
        return l.sync();
    if (label == QLatin1String("Bisync"))
        return l.bisync();
    if (label == QLatin1String("New Folder"))
        return l.newFolder();
    if (label == QLatin1String("Rename"))
        return l.rename();
    if (label == QLatin1String("Upload"))
        return l.upload();
    if (label == QLatin1String("Dry run"))
        return l.dryRun();
    if (label == QLatin1String("Mount"))
        return l.mount();
    if (label == QLatin1String("Unmount"))
        return l.unmount();
    // The version probe is the connection's test ("getVersion timed out", ...).
    if (label.startsWith(QLatin1String("getVersion")))
        return l.connectionTest();
    return label;
}

// A name equal to one of the five group words is translated even if it was meant as something
// else, since only the text is compared.
QString filterGroupName(const QString& name) {
    const AppLocalizations& l = t();
    if (name == QLatin1String("Music"))
        return l.filterGroupMusic();
    if (name == QLatin1String("Video"))
        return l.fileTypeVideo();
    if (name == QLatin1String("Image"))
        return l.fileTypeImage();
    if (name == QLatin1String("Document"))
        return l.filterGroupDocument();
    if (name == QLatin1String("Others"))
        return l.filterGroupOthers();
    return name;
}

QString stateWord(const QString& stored) {
    const AppLocalizations& l = t();
    if (stored == QLatin1String("completed"))
        return l.statusCompleted();
    if (stored == QLatin1String("error"))
        return l.statusError();
    // This is a stored word with its own message; a word not listed here is returned unchanged,
    // not shown as unknown.
    if (stored == QLatin1String("unknown"))
        return l.statusUnknown();
    if (stored == QLatin1String("mounted"))
        return l.statusMounted();
    if (stored == QLatin1String("unmounted"))
        return l.statusUnmounted();
    if (stored == QLatin1String("configured"))
        return l.statusConfigured();
    return stored;
}
} // namespace uiText
