#include "model/HandWrittenSettings.h"

#include "model/AppConfig.h"

#include <QStringList>

namespace quillmot {
namespace {

QJsonObject replacedAt(QJsonObject object, const QStringList &path, qsizetype depth, const QJsonValue &value)
{
    const QString &key = path.at(depth);
    if (depth + 1 == path.size())
        object.insert(key, value);
    else
        object.insert(key, replacedAt(object.value(key).toObject(), path, depth + 1, value));
    return object;
}

void keepAt(QJsonObject &result, const AppConfig &meaning, const QJsonObject &written, const QJsonObject &onDisk,
    QStringList &path)
{
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        const QJsonValue old = onDisk.value(it.key());
        if (old.isUndefined() || old == it.value())
            continue;
        path << it.key();
        if (it.value().isObject() && old.isObject()) {
            keepAt(result, meaning, it.value().toObject(), old.toObject(), path);
        } else if (it.value().isDouble() && old.isDouble()) {
            // Numbers only: what the reader rounds or clamps. A list or a text the application
            // rewrote (the ids a launch gives dictionary entries) is written as it is now.
            const QJsonObject candidate = replacedAt(result, path, 0, old);
            if (AppConfig::fromJson(candidate) == meaning)
                result = candidate;
        }
        path.removeLast();
    }
}

} // namespace

QJsonObject keepingHandWrittenValues(const QJsonObject &written, const QJsonObject &onDisk)
{
    const AppConfig meaning = AppConfig::fromJson(written);
    QJsonObject result = written;
    QStringList path;
    keepAt(result, meaning, written, onDisk, path);
    return result;
}

} // namespace quillmot
