/*
 * Asks the user what to do when names being written already exist in the target folder, and
 * returns the answer through a coroutine. ask() builds the dialog, suspends until the dialog host
 * closes it, then turns the closing value back into a choice; an empty optional means that none
 * was made. The chosen button travels through the host as an int in a QVariant, so the button
 * handlers and the switch at the end must agree on that encoding. DialogAsker puts the same dialog
 * behind the ClashAsker interface.
 */
#include "view/explorer/name_clash_dialog.h"

#include "l10n/app_localizations.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"

#include <QFontMetrics>
#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace nameClashDialog {
namespace {
// The content's width in pixels, and also the limit to which the title and each name are
// shortened.
constexpr int kWidth = 560;
constexpr int kNamesShown = 8;

CustomTextButton* button(const QString& text, const char* objectName) {
    auto* b = new CustomTextButton(text);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(text);
    return b;
}

class DialogAsker : public ClashAsker {
public:
    QCoro::Task<std::optional<ClashChoice>> ask(ClashQuestion question) override {
        const ClashQuestion asked = std::move(question);
        // Qualified, because a plain ask would find this member function and not the dialog's.
        const std::optional<ClashChoice> choice = co_await nameClashDialog::ask(asked);
        co_return choice;
    }
    void checkFailed(QString folder, QString reason) override {
        showSnackBar(AppLocalizations::current().nameClashCheckFailed(folder, reason), SnackBarKind::failure);
    }
};
} // namespace

QCoro::Task<std::optional<ClashChoice>> ask(ClashQuestion question) {
    const AppLocalizations& t = AppLocalizations::current();
    const int n = int(question.clashing.size());

    // The whole title on one line: a long folder is shortened in its middle.
    QLabel* title = CustomDialog::titleLabel(QString());
    const QFontMetrics titleMetrics(title->font());
    // The title's width without a folder shows what room is left for it. If the rest takes 300,
    // the folder gets 260; if it takes 500, the folder still gets 120 and the title runs wider
    // than kWidth.
    const int around = titleMetrics.horizontalAdvance(t.nameClashTitle(n, QString()));
    const QString folder =
        titleMetrics.elidedText(question.folder, Qt::ElideMiddle, std::max(120, kWidth - around));
    title->setText(t.nameClashTitle(n, folder));
    title->setToolTip(question.folder);
    title->setAccessibleName(t.nameClashTitle(n, question.folder));

    auto* content = new QWidget;
    content->setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The names already there, one a line (a few; the count of the rest).
    QLabel* names = CustomDialog::contentLabel(QString());
    names->setObjectName(QStringLiteral("clashingNames"));
    names->setWordWrap(false);
    QFont bold = names->font();
    bold.setBold(true);
    names->setFont(bold);
    const QFontMetrics nameMetrics(bold);
    QStringList lines;
    // With 11 clashing names, 8 are listed and a last line counts the other 3; with 8 or fewer
    // there is no such line.
    for (const QString& name : question.clashing.mid(0, kNamesShown))
        lines << nameMetrics.elidedText(name, Qt::ElideMiddle, kWidth);
    if (n > kNamesShown) lines << t.nameClashMore(n - kNamesShown);
    names->setText(lines.join(QLatin1Char('\n')));
    // Assistive tools get every name in full, including those shortened or left out above.
    names->setAccessibleName(question.clashing.join(QStringLiteral(", ")));
    column->addWidget(names);
    QLabel* text = CustomDialog::contentLabel(t.nameClashQuestion(question.numberedExample));
    text->setObjectName(QStringLiteral("clashQuestion"));
    // All its lines at the dialog's width: a wrapped label is otherwise given
    // the height of a narrower guess and shows two and a half lines.
    text->setMinimumHeight(text->heightForWidth(kWidth));
    column->addWidget(text);

    auto* cancel = button(t.cancel(), "cancelButton");
    auto* skip = button(t.nameClashSkip(), "skipButton");
    auto* keepBoth = button(t.nameClashKeepBoth(), "keepBothButton");
    auto* replace = button(t.nameClashReplace(), "replaceButton");
    auto* dialog = new CustomDialog(title, content, {cancel, skip, keepBoth, replace});
    dialog->setFrame(CustomDialog::Frame::Alert);
    dialog->setObjectName(QStringLiteral("nameClashDialog"));
    dialog->setAccessibleName(title->accessibleName());
    // Cancel closes with an invalid QVariant, which cannot be mistaken for a choice whose int
    // value is 0.
    const auto closeWith = [dialog](std::optional<ClashChoice> choice) {
        DialogHost::instance().close(dialog, choice ? QVariant(int(*choice)) : QVariant());
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [closeWith] { closeWith(std::nullopt); });
    QObject::connect(skip, &QAbstractButton::clicked, dialog, [closeWith] { closeWith(ClashChoice::skip); });
    QObject::connect(keepBoth, &QAbstractButton::clicked, dialog, [closeWith] { closeWith(ClashChoice::keepBoth); });
    QObject::connect(replace, &QAbstractButton::clicked, dialog, [closeWith] { closeWith(ClashChoice::replace); });
    // Keeping both loses nothing: the keyboard starts there.
    const QPointer<CustomTextButton> start(keepBoth);
    // The zero timer fires from the event loop, after the code below has handed the dialog to its
    // host; a button not visible by then is left without focus.
    QTimer::singleShot(0, keepBoth, [start] {
        if (start && start->isVisible()) start->setFocus(Qt::OtherFocusReason);
    });
    const QVariant answer = co_await DialogHost::instance().exec(dialog);
    // An invalid value, as Cancel gives, ends here as no choice.
    if (answer.typeId() != QMetaType::Int) co_return std::nullopt;
    // Matching each known value, instead of casting the int, makes an unexpected number count as
    // no choice too.
    switch (answer.toInt()) {
    case int(ClashChoice::replace): co_return ClashChoice::replace;
    case int(ClashChoice::skip): co_return ClashChoice::skip;
    case int(ClashChoice::keepBoth): co_return ClashChoice::keepBoth;
    default: break;
    }
    co_return std::nullopt;
}

// The asker holds no state, so each caller can have its own.
std::shared_ptr<ClashAsker> asker() {
    return std::make_shared<DialogAsker>();
}
} // namespace nameClashDialog
