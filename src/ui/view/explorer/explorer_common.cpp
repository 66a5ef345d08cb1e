/*
 * Turns an item's name, extension and MIME type into the type text and the icon shown for it. One
 * table of known extensions decides both; outside it the text comes from the MIME database and the
 * icon is the plain file one. Icons start as SVG resources, which are drawn, recoloured and kept
 * per colour. The static caches have no lock and pixmaps belong to the GUI thread, so the icon and
 * type calls must stay there.
 */
#include "view/explorer/explorer_common.h"

#include "l10n/app_localizations.h"

#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Q_INIT_RESOURCE can't be used inside a namespace, so this wrapper has to stay at global scope.
static void initFileTypeResources() { Q_INIT_RESOURCE(file_type_icons); }

namespace {
struct KnownType {
    // A pointer to the catalog's method, not its text: the table is built once, yet each lookup
    // asks the current catalog.
    QString (AppLocalizations::*text)() const; // the type's name in the catalog
    FileIcon icon;
};

const QHash<QString, KnownType>& knownTypes() {
    static const QHash<QString, KnownType> table = [] {
        QHash<QString, KnownType> t;
        using Text = QString (AppLocalizations::*)() const;
        // Keys are lower case without the dot. An extension listed twice would keep only its last
        // entry.
        auto add = [&t](std::initializer_list<const char*> exts, Text text, FileIcon icon) {
            for (const char* e : exts)
                t.insert(QLatin1String(e), KnownType{text, icon});
        };
        add({"zip", "rar", "7z", "dmg"}, &AppLocalizations::fileTypeArchive, FileIcon::archive);
        add({"exe"}, &AppLocalizations::fileTypeApplication, FileIcon::filePresent);
        add({"txt"}, &AppLocalizations::fileTypeText, FileIcon::article);
        add({"pdf"}, &AppLocalizations::fileTypePdf, FileIcon::pictureAsPdf);
        add({"doc", "docx"}, &AppLocalizations::fileTypeWord, FileIcon::article);
        add({"xls", "xlsx"}, &AppLocalizations::fileTypeExcel, FileIcon::article);
        add({"ppt"}, &AppLocalizations::fileTypePowerPoint, FileIcon::article);
        add({"jpg", "jpeg", "png", "gif"}, &AppLocalizations::fileTypeImage, FileIcon::image);
        add({"mp3", "wav", "flac"}, &AppLocalizations::fileTypeAudio, FileIcon::audiotrack);
        add({"mp4", "avi", "mkv"}, &AppLocalizations::fileTypeVideo, FileIcon::videoFile);
        add({"msi", "pkg"}, &AppLocalizations::fileTypeInstaller, FileIcon::appRegistration);
        return t;
    }();
    return table;
}

// "Application/X-Foo; v=1" is looked up as "application/x-foo"; if that has no extension, the
// result is "application/x-foo; v=1", parameters included.
QString typeFromMime(const QString& mimeType) {
    QString mime = mimeType.toLower();
    const QString bare = mime.section(QLatin1Char(';'), 0, 0).trimmed();
    static QHash<QString, QString> cache;
    const auto hit = cache.constFind(bare);
    // An empty entry records a type without an extension, so the database isn't asked again. The
    // caller's own text is returned then, because types differing only in parameters share the
    // entry.
    if (hit != cache.constEnd())
        return hit->isEmpty() ? mime : *hit;
    QString ext;
    if (!bare.isEmpty()) {
        const QMimeType t = QMimeDatabase().mimeTypeForName(bare);
        // Only an exact registration counts, not an alias of another type.
        if (t.isValid() && t.name() == bare && !t.suffixes().isEmpty())
            ext = t.suffixes().first();
    }
    cache.insert(bare, ext);
    return ext.isEmpty() ? mime : ext;
}

QPixmap render(FileIcon icon, const QColor& color, int size) {
    QSvgRenderer renderer(fileIconResource(icon));
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    // SourceIn keeps the alpha of what is already drawn and takes the colour from the fill, so the
    // SVG serves only as a shape. It must be set after the rendering.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    return pm;
}
} // namespace

QString fileExtension(const QString& name) {
    // "a.tar.gz" gives "gz", ".profile" gives "profile", and "name." gives an empty text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

QString getDisplayFileType(const QString& extension, const QString& mimeType) {
    const auto it = knownTypes().constFind(extension);
    if (it != knownTypes().constEnd())
        return (AppLocalizations::current().*(it->text))();
    return typeFromMime(mimeType);
}

FileIcon getDisplayIconData(const QString& name, bool isDir) {
    // The two navigation entries are tested before isDir, or as folders they would get the folder
    // icon.
    if (name == QLatin1String(".."))
        return FileIcon::arrowUpward;
    if (name == QLatin1String("."))
        return FileIcon::arrowDownward;
    if (isDir)
        return FileIcon::folder;
    const auto it = knownTypes().constFind(fileExtension(name));
    return it != knownTypes().constEnd() ? it->icon : FileIcon::filePresent;
}

QString fileIconName(FileIcon icon) {
    switch (icon) {
    case FileIcon::archive: return QStringLiteral("archive");
    case FileIcon::filePresent: return QStringLiteral("file_present");
    case FileIcon::article: return QStringLiteral("article");
    case FileIcon::pictureAsPdf: return QStringLiteral("picture_as_pdf");
    case FileIcon::image: return QStringLiteral("image");
    case FileIcon::audiotrack: return QStringLiteral("audiotrack");
    case FileIcon::videoFile: return QStringLiteral("video_file");
    case FileIcon::appRegistration: return QStringLiteral("app_registration");
    case FileIcon::folder: return QStringLiteral("folder");
    case FileIcon::arrowUpward: return QStringLiteral("arrow_upward");
    case FileIcon::arrowDownward: return QStringLiteral("arrow_downward");
    }
    return QStringLiteral("file_present");
}

QString fileIconResource(FileIcon icon) {
    // The static's initialiser registers the icons once, on the first call, before a path is
    // handed out that a renderer will open.
    static const bool loaded = (initFileTypeResources(), true);
    Q_UNUSED(loaded);
    return QStringLiteral(":/file_types/") + fileIconName(icon) + QStringLiteral(".svg");
}

QColor getDisplayIconColor(const QString& name, bool isDir) {
    const bool folder = isDir && name != QLatin1String(".") && name != QLatin1String("..");
    return folder ? QColor::fromRgba(0xFFFBC02D) : QColor::fromRgba(0xFF9E9E9E);
}

QIcon fileIcon(FileIcon icon, const QColor& color) {
    static QHash<QPair<int, QRgb>, QIcon> cache;
    // The key includes the colour's alpha, so the same icon in two colours makes two entries.
    const auto key = qMakePair(int(icon), color.rgba());
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QIcon out;
    for (int size : {16, 24, 32, 48})
        out.addPixmap(render(icon, color, size));
    cache.insert(key, out);
    return out;
}

QIcon getDisplayIcon(const QString& name, bool isDir) {
    return fileIcon(getDisplayIconData(name, isDir), getDisplayIconColor(name, isDir));
}
