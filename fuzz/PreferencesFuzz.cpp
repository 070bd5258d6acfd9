// The preferences file a link leads to: whether it reads as ours, and what the typed getters make
// of one that does. A file that reads as ours keeps every line of it through a save (but the line
// of the value saved), or a link to it would lose the user's lines; and it still reads as ours
// afterwards, or the next launch would set aside the user's own linked preferences.

#include "FuzzSupport.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    const QByteArray input = fuzz::bytes(data, size);
    if (!UserDefaults::readsAsOwnDefaults(input))
        return 0;

    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/defaults.conf");
    {
        QFile file(path);
        QFile::remove(path);
        fuzz::check(file.open(QIODevice::WriteOnly) && file.write(input) == input.size(), "the input is written");
    }
    {
        UserDefaults defaults(path);
        for (const char *key : { "Quillmot.Onboarding.CurrentStep", "Quillmot.Window.Settings.Frame", "Quillmot.A" }) {
            const QString name = QString::fromLatin1(key);
            (void)defaults.string(name);
            (void)defaults.boolean(name);
            (void)defaults.number(name);
            (void)defaults.integer(name);
            (void)defaults.text(name);
        }
        defaults.setInteger(QStringLiteral("Quillmot.Onboarding.CurrentStep"), 3);
        defaults.sync();
    }
    QFile written(path);
    fuzz::check(written.open(QIODevice::ReadOnly), "the saved file reads");
    const QByteArray saved = written.readAll();
    const QList<QByteArray> savedLines = saved.split('\n');
    for (const QByteArray &line : input.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("Quillmot.Onboarding.CurrentStep="))
            fuzz::check(savedLines.contains(line), "every line of a file of ours survives a save");
    }
    fuzz::check(UserDefaults::readsAsOwnDefaults(saved), "a file of ours saved again is still ours");
    return 0;
}
