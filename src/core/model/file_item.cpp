/*
 * Reads file items from JSON, writes them back and offers them as text or as single column values.
 * Reading runs through read, which throws on a bad field, and fromJson turns that into a null
 * pointer with a reason. An item may hold a parent item, so reading, toJson and toString all
 * recurse up that chain.
 */
#include "model/file_item.h"

#include "model/json_field.h"

namespace {
// Throws JsonFieldError instead of returning a half-filled item; call it only where that is
// caught.
FileItemPtr read(const QJsonObject& json) {
    using F = JsonField;
    auto item = FileItemPtr::create();
    item->ID = F::optText(json, QLatin1String("ID"));
    item->IsDir = F::reqBool(json, QLatin1String("IsDir"));
    item->MimeType = F::reqText(json, QLatin1String("MimeType"));
    item->ModTime = F::reqText(json, QLatin1String("ModTime"));
    item->Name = F::reqText(json, QLatin1String("Name"));
    item->Path = F::reqText(json, QLatin1String("Path"));
    item->Size = F::reqInt(json, QLatin1String("Size"));
    item->Remote = F::optText(json, QLatin1String("Remote"));
    // A bad field in a parent throws through this call too, so it fails the whole item and not
    // just its Parent.
    if (const auto parent = F::optObject(json, QLatin1String("Parent")))
        item->Parent = read(*parent);
    item->Dirty = F::optBool(json, QLatin1String("Dirty"));
    item->DisplayName = F::optText(json, QLatin1String("DisplayName"));
    return item;
}

// An unset value becomes an explicit JSON null, so its key is still written.
template <typename Optional> QJsonValue opt(const Optional& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

template <typename Optional> QString show(const Optional& v) { return v ? *v : QStringLiteral("null"); }
} // namespace

FileItemPtr FileItem::fromJson(const QJsonObject& json, QString* error) {
    try {
        return read(json);
    } catch (const JsonFieldError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return {};
    }
}

// Writes the same eleven keys whatever is set, with null for unset ones. The names must match
// those in read, or a written item would not read back.
QJsonObject FileItem::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("ID"), opt(ID));
    o.insert(QStringLiteral("IsDir"), IsDir);
    o.insert(QStringLiteral("MimeType"), MimeType.text());
    o.insert(QStringLiteral("ModTime"), ModTime.toString());
    o.insert(QStringLiteral("Name"), Name);
    o.insert(QStringLiteral("Path"), Path);
    o.insert(QStringLiteral("Size"), Size);
    o.insert(QStringLiteral("Remote"), opt(Remote));
    o.insert(QStringLiteral("Parent"), Parent ? QJsonValue(Parent->toJson()) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("Dirty"), Dirty.has_value() ? QJsonValue(*Dirty) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("DisplayName"), opt(DisplayName));
    return o;
}

QString FileItem::toString() const {
    // The values go in through one arg call, so a path containing "%1" is not expanded again. Qt
    // reads two-digit markers, so %10 is the tenth value and not %1 followed by a 0.
    return QStringLiteral("FileItem(ID: %1, IsDir: %2, MimeType: %3, ModTime: %4, Name: %5, Path: %6, Size: %7, "
                          "Remote: %8, Parent: %9, Dirty: %10, DisplayName: %11)")
        .arg(show(ID), IsDir ? QStringLiteral("true") : QStringLiteral("false"), MimeType.text(), ModTime.toString(), Name, Path,
             QString::number(Size), show(Remote), Parent ? Parent->toString() : QStringLiteral("null"),
             Dirty.has_value() ? (*Dirty ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"),
             show(DisplayName));
}

// Size comes back as a number, so 9 sorts before 10, which text would reverse. A name not handled
// here gives an invalid QVariant.
QVariant FileItem::field(const QString& name) const {
    if (name == QLatin1String("Size"))
        return Size;
    if (name == QLatin1String("Name"))
        return Name;
    if (name == QLatin1String("ModTime"))
        return ModTime.toString();
    if (name == QLatin1String("MimeType"))
        return MimeType.text();
    return {};
}

FileItemPtr kErrorFileItem() {
    // Built once, on the first call. Callers receive the same object, so it can be recognized by
    // its pointer, and a change made through one pointer shows up for everyone holding it.
    static const FileItemPtr item = [] {
        auto i = FileItemPtr::create();
        i->IsDir = false;
        i->Name = QStringLiteral("Error");
        i->Size = -1;
        i->Dirty = false;
        return i;
    }();
    return item;
}
