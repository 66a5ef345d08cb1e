#include "model/file_item.h"

#include "model/record_json.h"

using namespace recordjson;

namespace {
FileItemPtr read(const QJsonObject& json) {
    auto item = FileItemPtr::create();
    item->ID = text(json, QStringLiteral("ID"), false);
    item->IsDir = *boolean(json, QStringLiteral("IsDir"), true);
    item->MimeType = *text(json, QStringLiteral("MimeType"), true);
    item->ModTime = *text(json, QStringLiteral("ModTime"), true);
    item->Name = *text(json, QStringLiteral("Name"), true);
    item->Path = *text(json, QStringLiteral("Path"), true);
    item->Size = *integer(json, QStringLiteral("Size"), true);
    item->Remote = text(json, QStringLiteral("Remote"), false);
    if (const auto parent = object(json, QStringLiteral("Parent"), false))
        item->Parent = read(*parent);
    item->Dirty = boolean(json, QStringLiteral("Dirty"), false);
    item->DisplayName = text(json, QStringLiteral("DisplayName"), false);
    return item;
}

QJsonValue opt(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

QString show(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
} // namespace

FileItemPtr FileItem::fromJson(const QJsonObject& json, QString* error) {
    try {
        return read(json);
    } catch (const ReadError& e) {
        if (error)
            *error = e.message;
        return {};
    }
}

QJsonObject FileItem::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("ID"), opt(ID));
    o.insert(QStringLiteral("IsDir"), IsDir);
    o.insert(QStringLiteral("MimeType"), MimeType);
    o.insert(QStringLiteral("ModTime"), ModTime);
    o.insert(QStringLiteral("Name"), Name);
    o.insert(QStringLiteral("Path"), Path);
    o.insert(QStringLiteral("Size"), Size);
    o.insert(QStringLiteral("Remote"), opt(Remote));
    o.insert(QStringLiteral("Parent"), Parent ? QJsonValue(Parent->toJson()) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("Dirty"), Dirty ? QJsonValue(*Dirty) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("DisplayName"), opt(DisplayName));
    return o;
}

QString FileItem::toString() const {
    return QStringLiteral("FileItem(ID: %1, IsDir: %2, MimeType: %3, ModTime: %4, Name: %5, Path: %6, Size: %7, "
                          "Remote: %8, Parent: %9, Dirty: %10, DisplayName: %11)")
        .arg(show(ID), IsDir ? QStringLiteral("true") : QStringLiteral("false"), MimeType, ModTime, Name, Path,
             QString::number(Size), show(Remote), Parent ? Parent->toString() : QStringLiteral("null"),
             Dirty ? (*Dirty ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"),
             show(DisplayName));
}

QVariant FileItem::field(const QString& name) const {
    if (name == QLatin1String("Size"))
        return Size;
    if (name == QLatin1String("Name"))
        return Name;
    if (name == QLatin1String("ModTime"))
        return ModTime;
    if (name == QLatin1String("MimeType"))
        return MimeType;
    return {};
}

FileItemPtr kErrorFileItem() {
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
