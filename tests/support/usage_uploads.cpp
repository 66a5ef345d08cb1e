#include "support/usage_uploads.h"

#include <zlib.h>

QList<nlohmann::ordered_json> usageEventsOf(const QByteArray& body) {
    QList<nlohmann::ordered_json> out;
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return out;
    QByteArray text;
    char buf[4096];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    zs.avail_in = uInt(body.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        text.append(buf, int(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return out;
    const nlohmann::ordered_json batch = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (batch.is_array())
        for (const nlohmann::ordered_json& e : batch)
            out << e;
    return out;
}
