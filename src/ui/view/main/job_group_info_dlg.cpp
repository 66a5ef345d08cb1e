/*
 * Builds and shows the details of one job group as a dialog over the window. Either entry point at
 * the end reads the group from the database and hands the result to showReadGroup, which sorts it
 * into read failure, no such group, or found, and in the last case also reads the group's files.
 * The window's size is then taken and the dialog built from one of three contents: the failure's
 * reason, a not-found text, or a scrolling column of rows with the files' table beneath. Row keys,
 * labels and values are three parallel lists, so their order must change together. Sizes are
 * worked out once while building and do not follow a later resize of the window.
 */
#include "view/main/job_group_info_dlg.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/filesize_formatter.h"
#include "util/log.h"
#include "util/location_text.h"
#include "util/ui_texts.h"
#include "view/components/component_util.h"
#include "view/components/current_cell_delegate.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"

#include <QAbstractTableModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace {
// Stands for an absent value both in the rows and in the table's cells, so that the two read
// alike.
const QString kNotAvailable = QStringLiteral("N/A");

// The formatting locale in force (the language setting's, set by the root view).
QLocale currentLocale() { return QLocale(); }

// The families are tried in order; f.family() is read before setFamilies replaces it, so the
// system's fixed font stays as the last resort when neither Roboto name is installed.
QFont monoFont(int px, bool bold) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setFamilies({QStringLiteral("RobotoMono"), QStringLiteral("Roboto Mono"), f.family()});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QLabel* heading(const QString& text) {
    QLabel* l = components::plainLabel(text);
    QFont f = AppTheme::current().font();
    f.setPixelSize(16);
    f.setWeight(QFont::Medium);
    l->setFont(f);
    components::setTextColor(l, AppTheme::current().primary);
    return l;
}

// One "Label: value" row; the value wraps and takes the rest of the width.
QWidget* infoRow(const QString& key, const QString& label, const QString& value, bool isError) {
    auto* row = new QWidget;
    // The object names come from the key, not from the translated label, so a row can be found in
    // whatever language is set.
    row->setObjectName(QStringLiteral("infoRow_") + key);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 3, 0, 3);
    l->setSpacing(0);
    QLabel* name = components::plainLabel(label + QStringLiteral(": "));
    QFont bold = AppTheme::current().font();
    bold.setPixelSize(14);
    bold.setBold(true);
    name->setFont(bold);
    components::setTextColor(name, AppTheme::current().onSurface);
    // Aligned to the top, here and in the layout, so that the name stays beside the first line of
    // a value that wraps over several.
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An empty value becomes N/A here as well, so no row ends at its colon even when the caller
    // passes an empty string.
    QLabel* text = components::plainLabel(value.isEmpty() ? kNotAvailable : value);
    text->setObjectName(QStringLiteral("infoValue_") + key);
    QFont plain = AppTheme::current().font();
    plain.setPixelSize(14);
    text->setFont(plain);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps the error state on the label itself, where it can be read without comparing colours.
    text->setProperty("isError", isError);
    components::setTextColor(text, isError ? AppTheme::current().error : AppTheme::current().onSurface);
    l->addWidget(name, 0, Qt::AlignTop);
    l->addWidget(text, 1);
    return row;
}

// The transferred files: name, size, start and end.
class TransferredItemsModel : public QAbstractTableModel {
public:
    // Both are taken by value and moved in: the model holds its own list, which does not change
    // afterwards, so it needs no reset or row signals.
    TransferredItemsModel(QList<DbTransferredItem> items, QLocale locale, QObject* parent)
        : QAbstractTableModel(parent), m_items(std::move(items)), m_locale(std::move(locale)) {}

    // A valid parent would be a cell, and cells have no children; zero there, and in columnCount,
    // is what Qt expects of a flat table.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }

    // The section order is the column order of data(), and itemsTable relies on column 0 being the
    // name and 1 to 3 the narrow ones.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const AppLocalizations& t = AppLocalizations::current();
        switch (section) {
        case 0: return t.name();
        case 1: return t.size();
        case 2: return t.startedAt();
        case 3: return t.completedAt();
        default: return {};
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // The row is checked against the list because at() must not be called past its end. A
        // column out of range is left to the default of the display switch.
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const DbTransferredItem& item = m_items.at(index.row());
        const QString error = item.error().value_or(QString());
        const QString name = item.name().value_or(kNotAvailable);
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case 0: return name;
            // A missing size reads as zero bytes, whereas a missing name or time reads as N/A.
            case 1: return formatBytes(item.size().value_or(0));
            case 2: return jobGroupInfo::formatDateTime(item.startedAtAsDateTime(), m_locale);
            case 3: return jobGroupInfo::formatDateTime(item.completedAtAsDateTime(), m_locale);
            default: return {};
            }
        case Qt::ToolTipRole:
            if (index.column() != 0)
                return {};
            // The tooltip gives the full name, since the cell may cut it with an ellipsis; a
            // failed file has its reason on a second line.
            return error.isEmpty() ? name : name + QLatin1Char('\n') + AppLocalizations::current().errorWithReason(error);
        // The name alone turns to the error colour for a failed file; its size and times keep the
        // ordinary one.
        case Qt::ForegroundRole:
            return index.column() == 0 && !error.isEmpty() ? AppTheme::current().error : AppTheme::current().onSurface;
        default: return {};
        }
    }

private:
    QList<DbTransferredItem> m_items;
    QLocale m_locale;
};

// What the dialog needs around its details: title, margins and the Close row.
constexpr int kDialogChromeHeight = 170;
// The items table is never made lower than this to spare the details' scrolling.
constexpr int kLeastTableHeight = 150;

// The model has to be set before the columns are measured, because the widths are taken from the
// texts it returns.
QWidget* itemsTable(const QList<DbTransferredItem>& items, const QLocale& locale) {
    auto* table = new QTableView;
    table->setTabKeyNavigation(false); // Tab leaves the table; arrows move within
    table->setObjectName(QStringLiteral("transferredItemsTable"));
    // setModel does not take ownership, so the model gets the table as parent and is deleted with
    // it.
    table->setModel(new TransferredItemsModel(items, locale, table));
    // The current cell outlined: the style's own mark tints it, and its text
    // no longer reads well on the dark surface.
    table->setItemDelegate(new CurrentCellDelegate(table));
    // The starting height. makeJobGroupInfoDialog may lower it, and reads it back through
    // height(), which setFixedHeight has already changed though nothing is shown yet.
    table->setFixedHeight(300);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    // Without selection there is still a current cell, which the arrow keys move and the delegate
    // marks.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Size, Started at and Completed at as wide as their header and their
    // values need (a few hundred rows at most: rclone keeps only its latest
    // transfers), the name taking the rest: every column shows in the
    // dialog's width, none cut. A user may still drag the borders.
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    QAbstractItemModel* model = table->model();
    const QFontMetrics cells(table->font());
    const QFontMetrics heads(header->font());
    constexpr int kPadding = 24; // the header's padding and border, the cell's margins
    // Column 0 is skipped since it stretches. The header and the cells are measured each with
    // their own font, and the wider wins: a header of 70 pixels over values of up to 110 gives a
    // column of 110 + 24 = 134.
    for (int c = 1; c < 4; ++c) {
        int wide = heads.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < model->rowCount(); ++r)
            wide = std::max(wide, cells.horizontalAdvance(model->index(r, c).data().toString()));
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        table->setColumnWidth(c, wide + kPadding);
    }
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Keeps the stretching name column at 60 pixels or more when the others are dragged wide; the
    // horizontal scroll bar then appears.
    header->setMinimumSectionSize(60);
    table->setAccessibleName(AppLocalizations::current().transferredItems());
    const AppTheme& t = AppTheme::current();
    // The header's tint is written with HexArgb because plain name() drops the alpha, which would
    // paint the header in the solid primary colour.
    table->setStyleSheet(QStringLiteral("QTableView { background: %1; color: %2; gridline-color: %3;"
                                        " border: 1px solid %3; }"
                                        "QHeaderView::section { background: %4; color: %2; border: none;"
                                        " border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 4px; }")
                             .arg(t.surface.name(), t.onSurface.name(), t.divider.name(),
                                  AppTheme::withAlpha(t.primary, 40).name(QColor::HexArgb)));
    return table;
}
} // namespace

namespace jobGroupInfo {

QString formatDateTime(const QDateTime& time, const QLocale& locale) {
    // An invalid time is how a missing one arrives here, for the group's start and for the files'
    // times alike.
    if (!time.isValid())
        return kNotAvailable;
    // The locale's numeric date with the full year (yMd), then H:m:s on 24 hours.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    // Turns M/d/yy into M/d/yyyy. The check comes first because replacing inside a format that
    // already has yyyy would double it to eight letters.
    if (!date.contains(QStringLiteral("yyyy")))
        date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    // The time is converted to the local zone before formatting. With M/d/yyyy, seven minutes and
    // two seconds past nine in the morning on 5 March 2024 gives 3/5/2024 09:07:02.
    return locale.toString(time.toLocalTime(), date + QStringLiteral(" HH:mm:ss"));
}

// Returns nine values in the order of the keys and labels in makeJobGroupInfoDialog; a value added
// or moved here must be added or moved there too. Missing texts and times become N/A, while
// missing counts and sizes count as 0: 3 transfers of 10 read "3 / 10", and with neither known the
// row reads "0 / 0".
QStringList rowValues(const DbJobGroupInfo& info, const QLocale& locale) {
    const std::optional<JobGroupType> type = info.jobGroupTypeEnum();
    const std::optional<double> transferTime = info.transferTime();
    return {
        info.jobGroupIdString().value_or(kNotAvailable),
        type ? capitalizeFirst(uiText::jobType(jobGroupTypeLabel(*type))) : kNotAvailable,
        placeText(info.srcRemote().value_or(QString()), info.srcPath().value_or(QString())),
        placeText(info.dstRemote().value_or(QString()), info.dstPath().value_or(QString())),
        formatDateTime(info.startTimeAsDateTime(), locale),
        formatBytes(info.totalBytes().value_or(0)),
        QString::number(info.transfers().value_or(0)) + QStringLiteral(" / ") +
            QString::number(info.totalTransfers().value_or(0)),
        transferTime ? decimalText(*transferTime, 2) + u's' : kNotAvailable,
        QString::number(info.errors().value_or(0)),
    };
}

} // namespace jobGroupInfo

// Builds the dialog without showing it. A group in info takes precedence over failure.group, and
// failure.files takes precedence over items, so a list passed along with a files failure is not
// displayed.
QWidget* makeJobGroupInfoDialog(const std::optional<DbJobGroupInfo>& info,
                                const std::optional<QList<DbTransferredItem>>& items, int windowWidth,
                                int windowHeight, const JobGroupInfoReadFailure& failure) {
    const AppLocalizations& t = AppLocalizations::current();
    const AppTheme& theme = AppTheme::current();
    QLabel* title = components::plainLabel(t.jobDetails());
    title->setObjectName(QStringLiteral("dialogTitle"));
    // A title in the window's own font, as every other dialog's.
    QFont titleFont = theme.font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    title->setFont(titleFont);
    components::setTextColor(title, theme.onSurface);

    // Each of the three branches below sets this, and it goes into the dialog at the end.
    QWidget* content = nullptr;
    if (!info && !failure.group.isEmpty()) {
        // The database did not answer: that is said, with its reason.
        QLabel* notRead = components::plainLabel(t.jobGroupInformationNotRead(failure.group));
        notRead->setObjectName(QStringLiteral("notReadText"));
        QFont f = theme.font();
        f.setPixelSize(14);
        notRead->setFont(f);
        notRead->setWordWrap(true);
        notRead->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Half the window's width, held between 300 and 520: a window of 800 gives 400, one of
        // 1200 gives 520.
        notRead->setMinimumWidth(qBound(300, int(windowWidth * 0.5), 520));
        components::setTextColor(notRead, theme.error);
        content = notRead;
    } else if (!info) {
        QLabel* notFound = components::plainLabel(t.jobGroupInformationNotFound());
        notFound->setObjectName(QStringLiteral("notFoundText"));
        notFound->setFont(monoFont(16, false));
        notFound->setWordWrap(true);
        components::setTextColor(notFound, theme.onSurface);
        content = notFound;
    } else {
        const QLocale locale = currentLocale();
        // Stays null when there are no files to list; the height calculation below tests it before
        // taking height from the table.
        QWidget* table = nullptr;
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("jobGroupInfoBody"));
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(heading(t.jobGroupInformation()));
        col->addSpacing(10);
        // Fixed names for the rows' widgets, matched by index with labels and values. The loop
        // runs over the keys, so neither of the other lists may be shorter.
        const QStringList keys = {QStringLiteral("jobGroupID"),  QStringLiteral("jobType"),   QStringLiteral("source"),
                                  QStringLiteral("destination"), QStringLiteral("startTime"), QStringLiteral("totalSize"),
                                  QStringLiteral("filesTransferred"), QStringLiteral("transferTime"),
                                  QStringLiteral("errors")};
        const QStringList labels = {t.jobGroupID(),   t.jobType(),          t.source(),
                                    t.destination(),  t.startTime(),        t.totalSize(),
                                    t.filesTransferred(), t.transferTime(), t.errors()};
        const QStringList values = jobGroupInfo::rowValues(*info, locale);
        for (int i = 0; i < keys.size(); ++i) {
            const bool isError = keys[i] == QLatin1String("errors") && info->errors().value_or(0) > 0;
            col->addWidget(infoRow(keys[i], labels[i], values[i], isError));
        }
        // Why the run ended so (rclone's reason, why its end is not known, or
        // where its end was read), as the Completed entry's tooltip says it.
        const QString reason = info->failure().value_or(QString()).trimmed();
        // A reason of nothing but spaces was trimmed to empty and adds no row.
        if (!reason.isEmpty()) {
            // An absent outcome does not equal "success", so the reason is shown as an error
            // unless the run is known to have succeeded.
            const bool succeeded = info->outcome() == std::optional<QString>(QStringLiteral("success"));
            col->addWidget(infoRow(QStringLiteral("result"), t.runResult(), reason, !succeeded));
        }
        if (!failure.files.isEmpty()) {
            // The files could not be read: said, not shown as none.
            col->addSpacing(20);
            col->addWidget(heading(t.transferredItems()));
            col->addSpacing(6);
            QLabel* notRead = components::plainLabel(t.jobGroupFilesNotRead(failure.files));
            notRead->setObjectName(QStringLiteral("transferredItemsNotRead"));
            QFont f = theme.font();
            f.setPixelSize(14);
            notRead->setFont(f);
            notRead->setWordWrap(true);
            notRead->setTextInteractionFlags(Qt::TextSelectableByMouse);
            components::setTextColor(notRead, theme.error);
            col->addWidget(notRead);
        } else if (items && !items->isEmpty()) {
            // Reached with at least one file. With an empty or absent list and no failure, the
            // heading is left out along with the table.
            col->addSpacing(20);
            QLabel* h = heading(t.transferredItems() + QStringLiteral(" (") + QString::number(items->size()) + u')');
            h->setObjectName(QStringLiteral("transferredItemsHeading"));
            col->addWidget(h);
            // rclone keeps only its latest transfers: say so when the list is short of the count.
            const qint64 transferred = info->transfers().value_or(0);
            // With 250 files transferred and 100 in the list the note appears; with equal numbers,
            // or a missing count taken as 0, it does not.
            if (transferred > items->size()) {
                QLabel* partial = components::plainLabel(
                    t.transferredItemsPartial(int(items->size()), int(transferred)));
                partial->setObjectName(QStringLiteral("transferredItemsPartial"));
                partial->setWordWrap(true);
                components::setTextColor(partial, theme.onSurface);
                col->addSpacing(4);
                col->addWidget(partial);
            }
            col->addSpacing(10);
            table = itemsTable(*items, locale);
            col->addWidget(table);
        }
        // Takes up any spare height, so the rows stay together at the top instead of spreading
        // apart.
        col->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("jobGroupInfoScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // Makes the body follow the scroll area's width, so long values wrap to it; the horizontal
        // bar can then be switched off.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(body);
        // The dialog's own background shows through.
        scroll->viewport()->setAutoFillBackground(false);
        // Has to come after setWidget, which turns the body's background filling on.
        body->setAutoFillBackground(false);
        // Selected by object name so that the rows and the table inside, which has its own style
        // sheet, are not made transparent too.
        scroll->setStyleSheet(QStringLiteral("#jobGroupInfoScroll, #jobGroupInfoBody { background: transparent; }"));
        // Set before the height is measured, because bodyHeight asks how tall the text is when
        // wrapped at this width. It is 70 percent of the window within 400 to 650: a window of 800
        // gives 560, one of 1024 is held to 650.
        scroll->setFixedWidth(qBound(400, int(windowWidth * 0.7), 650));
        // The details take the height the window leaves the dialog; when they
        // need more, the items table (which scrolls itself) gives up height
        // first, so that its scroll bar does not stand beside this one's.
        const auto bodyHeight = [body, scroll] {
            // Drops the sizes the layout has cached, so that the second call below counts the
            // table's new height.
            body->layout()->invalidate();
            const int width = scroll->width();
            // The height of wrapping labels depends on the width, so the plain size hint would not
            // do where the layout can answer for a given width.
            return body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
        };
        // Used as it stands when no window height is given; the table then keeps its full height.
        int room = 520;
        if (windowHeight > 0) {
            // A window of 768 leaves 768 - 170 = 598. A body of 700 is then 102 over, and the
            // table goes from 300 to 198. In a window of 600 the room is 430 and the excess 270,
            // which would leave the table 30, so it stops at 150 and the details scroll for the
            // rest.
            room = std::max(200, windowHeight - kDialogChromeHeight);
            const int over = bodyHeight() - room;
            if (table && over > 0)
                table->setFixedHeight(std::max(kLeastTableHeight, table->height() - over));
        }
        // Measured again after the table may have shrunk. Taking the smaller of the two keeps a
        // short body from being given empty space and a long one from outgrowing the room.
        scroll->setMinimumHeight(qMin(bodyHeight(), room));
        content = scroll;
    }

    auto* close = new CustomTextButton(t.close());
    close->setObjectName(QStringLiteral("closeButton"));
    auto* dialog = new CustomDialog(title, content, {close});
    dialog->setFrame(CustomDialog::Frame::Alert);
    dialog->setObjectName(QStringLiteral("jobGroupInfoDialog"));
    // The dialog is also the connection's context, so the connection ends with it and the lambda
    // cannot run on a deleted dialog.
    QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { DialogHost::instance().close(dialog); });
    return dialog;
}

void showJobGroupInfoDialog(const std::optional<DbJobGroupInfo>& info,
                            const std::optional<QList<DbTransferredItem>>& items,
                            const JobGroupInfoReadFailure& failure) {
    // Without a window the dialog is sized as for 1024 by 768, which gives a width of 650 and room
    // for 598.
    QWidget* window = DialogHost::instance().window();
    DialogHost::instance().show(makeJobGroupInfoDialog(info, items, window ? window->width() : 1024,
                                                       window ? window->height() : 768, failure));
}

namespace {
// The details of a group as read, with what the database refused.
void showReadGroup(const QString& where, const QString& jobGroupIdString,
                   const DbResult<std::optional<DbJobGroupInfo>>& found) {
    // Starts with both reasons empty, which the dialog takes as no failure. Each path below shows
    // one dialog, so the user gets an answer whatever the read returned.
    JobGroupInfoReadFailure failure;
    if (!found.ok()) {
        appLogError(where + QStringLiteral(" - Error reading ") + jobGroupIdString + QStringLiteral(": ") +
                    found.error());
        failure.group = found.error();
        showJobGroupInfoDialog(std::nullopt, std::nullopt, failure);
        return;
    }
    // The read succeeded but held no group. No failure is passed, and that is what makes the
    // dialog say "not found" rather than "not read".
    if (!found.value()) {
        showJobGroupInfoDialog(std::nullopt, std::nullopt);
        return;
    }
    // A second read, made once the group is in hand. Its failure does not hide the group: the rows
    // are still shown, with the reason in place of the table.
    const DbResult<QList<DbTransferredItem>> items = found.value()->getTransferredItems();
    if (!items.ok()) {
        appLogError(where + QStringLiteral(" - Error reading the files of ") + jobGroupIdString +
                    QStringLiteral(": ") + items.error());
        // The dialog tests this text for being empty, not a separate flag, to choose between the
        // reason and the table.
        failure.files = items.error();
    }
    // value() is read when the result is ok; otherwise an absent list goes along with the reason
    // set above.
    showJobGroupInfoDialog(found.value(), items.ok() ? std::optional(items.value()) : std::nullopt, failure);
}
} // namespace

// Finds the group by its id alone. The first argument is put before the log lines, so that they
// tell which entry point was used.
void showStoredJobGroupInfo(const QString& jobGroupIdString) {
    showReadGroup(QStringLiteral("showStoredJobGroupInfo"), jobGroupIdString,
                  DbJobGroupInfo::getByJobGroupIdString(jobGroupIdString));
}

// Finds the group by session, run and id together; the id is also what names the group in the log.
void showSavedJobGroupInfo(const QString& sessionId, const QString& runKey, const QString& jobGroupIdString) {
    showReadGroup(QStringLiteral("showSavedJobGroupInfo"), jobGroupIdString,
                  DbJobGroupInfo::getGroup(sessionId, runKey, jobGroupIdString));
}
