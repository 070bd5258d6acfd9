#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace quillmot {

// Small per-user preferences ("Quillmot.<Area>.<Key>": window positions, panel state,
// one-shot flags), kept in an INI file per build. INI stores every value as text, so values
// are read back through typed getters that reject what does not parse.
class UserDefaults {
public:
    // The standard defaults: "<XDG config>/<data directory name>/defaults.conf".
    static UserDefaults &standard();
    // A store on a given file (tests; the standard one uses this too).
    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();

    bool contains(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    // The value as the file holds it, for values with a syntax of their own: a value that the
    // file's format split at its commas ("[2, 3]" written without quotes) is joined back.
    std::optional<QString> text(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);
    void setNumber(const QString &key, double value);
    void setInteger(const QString &key, qint64 value);
    void remove(const QString &key);
    void sync();

    QString filePath() const;
    // Why the file is not saved to (a folder stands at its name, or it is read-only), nothing
    // when it is. A link to a file that is not a defaults file of ours, a FIFO or a device there
    // was moved aside, and a fresh file took its place.
    const std::optional<QString> &failure() const { return m_failure; }

    // Whether `bytes` are a defaults file of this app exactly as a save writes it back (a link to
    // it is followed then).
    static bool readsAsOwnDefaults(const QByteArray &bytes);

private:
    QString m_filePath;
    std::optional<QString> m_failure;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace quillmot
