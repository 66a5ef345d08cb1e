/*
 * Builds the section for the theme, the confirmations and the jobs view, and supplies the list of
 * theme colours. The check boxes are created unticked and get their real values from refresh() at
 * the end of the constructor; later changes by the user go straight to the controller. The
 * settings hold the theme colour as a number while the dropdown works by position, so
 * themeColorChoices() leads from position to colour and themeColorIndex() back. restyle() paints
 * the dropdown from the current theme and runs again with each refresh().
 */
#include "view/settings/categories/interface.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <algorithm>

namespace settingsCategories {

// The order here is the order of the dropdown, and the English names are the keys colorName()
// compares, so a name changed here must change there too. The list is built on the first call and
// lives until the program ends, which keeps the returned reference valid.
const QList<QPair<QString, quint32>>& themeColorChoices() {
    static const QList<QPair<QString, quint32>> choices{
        {QStringLiteral("Cyan"), 0xFF00BCD4u},  {QStringLiteral("Blue"), 0xFF2196F3u},
        {QStringLiteral("Green"), 0xFF4CAF50u}, {QStringLiteral("Yellow"), 0xFFFFEB3Bu},
        {QStringLiteral("Red"), 0xFFF44336u},   {QStringLiteral("Purple"), 0xFF9C27B0u},
        {QStringLiteral("Orange"), 0xFFFF9800u},
    };
    return choices;
}

namespace {
// The name of a colour choice in the language in force.
QString colorName(const QString& english) {
    const AppLocalizations& t = AppLocalizations::current();
    if (english == QLatin1String("Cyan"))
        return t.colorCyan();
    if (english == QLatin1String("Blue"))
        return t.colorBlue();
    if (english == QLatin1String("Green"))
        return t.colorGreen();
    if (english == QLatin1String("Yellow"))
        return t.colorYellow();
    if (english == QLatin1String("Red"))
        return t.colorRed();
    if (english == QLatin1String("Purple"))
        return t.colorPurple();
    if (english == QLatin1String("Orange"))
        return t.colorOrange();
    // A name without a translation above is shown as it stands, so a colour added to the list
    // still has a label.
    return english;
}
} // namespace

// Compares all 32 bits, alpha included: 0xFFF44336 gives 4 (Red), but 0x80F44336 matches nothing
// and gives 1.
int themeColorIndex(quint32 argb) {
    const auto& all = themeColorChoices();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].second == argb)
            return i;
    // Tied to Blue's place in themeColorChoices(); it must follow if the order changes.
    return 1; // Blue
}

namespace {
QIcon swatch(quint32 argb) {
    QPixmap pm(24, 24);
    // A new pixmap has undefined content; clearing it keeps the corners outside the rounded square
    // see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    p.setBrush(QColor::fromRgba(argb));
    p.drawRoundedRect(QRectF(0, 0, 24, 24), 4, 4);
    return QIcon(pm);
}
} // namespace

Interface::Interface(SettingsController& s, QWidget* parent)
    : SettingsCategory(s, QStringLiteral("interface"), true, parent) {
    const AppLocalizations& t = AppLocalizations::current();
    addHeading(t.interface_());
    m_darkMode = checkBox(t.darkMode(), QStringLiteral("darkModeCheckBox"), false, [this](bool on) {
        settings().updateThemeMode(on ? ThemeMode::dark : ThemeMode::light);
    });
    column()->addWidget(m_darkMode);

    auto* colorRow = new QWidget(this);
    auto* cl = new QHBoxLayout(colorRow);
    cl->setContentsMargins(20, 0, 0, 0);
    cl->setSpacing(10);
    cl->addWidget(label(t.themeColor()));
    m_color = dropdown(QStringLiteral("themeColorDropdown"), t.themeColor(), [this](int index) {
        // The index is -1 when nothing is selected, and the list must not be read with it.
        if (index >= 0 && index < themeColorChoices().size())
            settings().updateThemeColor(themeColorChoices()[index].second);
    });
    // The same size as the pixmap swatch() draws, so the icon is not scaled down to the style's
    // default.
    m_color->setIconSize(QSize(24, 24));
    for (const auto& [name, argb] : themeColorChoices()) {
        // The swatch shows the colour; the name is written to be read (a yellow
        // or blue name on the dropdown's surface would not be).
        m_color->addItem(swatch(argb), colorName(name));
    }
    cl->addWidget(m_color);
    cl->addStretch(1);
    column()->addWidget(colorRow);

    m_confirmDragAndDrop = checkBox(t.settingsConfirmDragAndDrop(), QStringLiteral("confirmDragAndDropCheckBox"), false,
                                    [this](bool on) { settings().updateConfirmDragAndDrop(on); });
    column()->addWidget(m_confirmDragAndDrop);

    auto* jobsRow = new QWidget(this);
    auto* jl = new QHBoxLayout(jobsRow);
    jl->setContentsMargins(20, 0, 0, 0);
    jl->setSpacing(10);
    jl->addWidget(label(t.jobsViewItems()));
    m_download = checkBox(t.download(), QStringLiteral("showDownloadJobsCheckBox"), false,
                          [this](bool on) { settings().updateShowDownloadJobs(on); });
    m_upload = checkBox(t.upload(), QStringLiteral("showUploadJobsCheckBox"), false,
                        [this](bool on) { settings().updateShowUploadJobs(on); });
    m_sync = checkBox(t.sync(), QStringLiteral("showSyncJobsCheckBox"), false,
                      [this](bool on) { settings().updateShowSyncJobs(on); });
    for (QCheckBox* b : {m_download, m_upload, m_sync})
        jl->addWidget(b);
    jl->addStretch(1);
    column()->addWidget(jobsRow);

    m_jobStateLog = checkBox(t.showJobStateLog(), QStringLiteral("showJobStateLogCheckBox"), false,
                             [this](bool on) { settings().updateShowJobStateLog(on); });
    m_comparisonCompleted = checkBox(t.showComparisonCompleted(), QStringLiteral("showComparisonCompletedCheckBox"),
                                     false, [this](bool on) { settings().updateShowComparisonCompleted(on); });
    m_confirmDeleteCompare = checkBox(t.confirmDeleteFilesCompare(), QStringLiteral("confirmDeleteFilesCompareCheckBox"),
                                      false, [this](bool on) { settings().updateConfirmDeleteFilesCompare(on); });
    for (QCheckBox* b : {m_jobStateLog, m_comparisonCompleted, m_confirmDeleteCompare})
        column()->addWidget(b);
    restyle();
    refresh();
}

// Needs m_color, so it can run only once the dropdown exists.
void Interface::restyle() {
    // The dropdown on a dimmed surface (opaque: a see-through fill draws on black),
    // its entries in the text colour beside their swatches.
    const AppTheme& theme = AppTheme::current();
    const QColor base = theme.brightSurface;
    const QColor tint = theme.onSurface;
    // Mixes 92% of the surface with 8% of the text colour, channel by channel. A white surface
    // with black text gives 0.92, about 235 of 255; a black one with white text gives 0.08, about
    // 20. The dropdown thus stands out in light and dark themes alike. No alpha is passed, so the
    // result is opaque.
    const QColor dimmed = QColor::fromRgbF(base.redF() * 0.92 + tint.redF() * 0.08, base.greenF() * 0.92 + tint.greenF() * 0.08,
                                           base.blueF() * 0.92 + tint.blueF() * 0.08);
    // The popup list is a view of its own and needs its own rule to get the same colours. name()
    // writes #rrggbb, without alpha.
    m_color->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; padding: 4px 8px; border-radius: 4px; }"
                                          "QComboBox QAbstractItemView { background: %1; color: %2; }")
                               .arg(dimmed.name(), tint.name()));
}

void Interface::refresh() {
    const SettingsState& st = settings().state();
    // The system mode shows unticked; only Restore Settings brings it back.
    setCheckedQuietly(m_darkMode, st.themeMode == ThemeMode::dark);
    // A stored colour that is not on offer is shown as Blue.
    setCurrentIndexQuietly(m_color, themeColorIndex(st.themeColor));
    // The style sheet holds fixed colour values, so it has to be built again when the theme may
    // have changed.
    restyle();
    setCheckedQuietly(m_confirmDragAndDrop, st.confirmDragAndDrop);
    setCheckedQuietly(m_download, st.showDownloadJobs);
    setCheckedQuietly(m_upload, st.showUploadJobs);
    setCheckedQuietly(m_sync, st.showSyncJobs);
    setCheckedQuietly(m_jobStateLog, st.showJobStateLog);
    setCheckedQuietly(m_comparisonCompleted, st.showComparisonCompleted);
    setCheckedQuietly(m_confirmDeleteCompare, st.confirmDeleteFilesCompare);
}

} // namespace settingsCategories
