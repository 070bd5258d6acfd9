/*
 * Translates between key names and numeric key codes. One literal table is the source; the reverse
 * table is derived from it on first use by dropping the aliases, so the two cannot drift apart.
 * Both lookups answer nullopt for a key their table lacks. The rewriting of names for storage
 * compares strings directly and consults neither table.
 */
#include "triggers/KeyMapper.h"

namespace quillmot {

const QHash<QString, quint32> &KeyMapper::keyCodes()
{
    // A second name for a code already listed here must also go into reverseLookupAliases(), or
    // the reverse table has two candidates for that code.
    static const QHash<QString, quint32> table = {
        { QStringLiteral("a"), 0 },
        { QStringLiteral("b"), 11 },
        { QStringLiteral("c"), 8 },
        { QStringLiteral("d"), 2 },
        { QStringLiteral("e"), 14 },
        { QStringLiteral("f"), 3 },
        { QStringLiteral("g"), 5 },
        { QStringLiteral("h"), 4 },
        { QStringLiteral("i"), 34 },
        { QStringLiteral("j"), 38 },
        { QStringLiteral("k"), 40 },
        { QStringLiteral("l"), 37 },
        { QStringLiteral("m"), 46 },
        { QStringLiteral("n"), 45 },
        { QStringLiteral("o"), 31 },
        { QStringLiteral("p"), 35 },
        { QStringLiteral("q"), 12 },
        { QStringLiteral("r"), 15 },
        { QStringLiteral("s"), 1 },
        { QStringLiteral("t"), 17 },
        { QStringLiteral("u"), 32 },
        { QStringLiteral("v"), 9 },
        { QStringLiteral("w"), 13 },
        { QStringLiteral("x"), 7 },
        { QStringLiteral("y"), 16 },
        { QStringLiteral("z"), 6 },
        { QStringLiteral("0"), 29 },
        { QStringLiteral("1"), 18 },
        { QStringLiteral("2"), 19 },
        { QStringLiteral("3"), 20 },
        { QStringLiteral("4"), 21 },
        { QStringLiteral("5"), 23 },
        { QStringLiteral("6"), 22 },
        { QStringLiteral("7"), 26 },
        { QStringLiteral("8"), 28 },
        { QStringLiteral("9"), 25 },
        { QStringLiteral("shift"), 56 },
        { QStringLiteral("right_shift"), 60 },
        { QStringLiteral("option"), 58 },
        { QStringLiteral("right_option"), 61 },
        { QStringLiteral("alt"), 58 },
        { QStringLiteral("command"), 55 },
        { QStringLiteral("right_command"), 54 },
        { QStringLiteral("cmd"), 55 },
        { QStringLiteral("super"), 55 },
        { QStringLiteral("left_super"), 55 },
        { QStringLiteral("right_super"), 54 },
        { QStringLiteral("control"), 59 },
        { QStringLiteral("right_control"), 62 },
        { QStringLiteral("ctrl"), 59 },
        { QStringLiteral("fn"), 63 },
    };
    return table;
}

const QSet<QString> &KeyMapper::reverseLookupAliases()
{
    static const QSet<QString> aliases = { QStringLiteral("alt"), QStringLiteral("cmd"), QStringLiteral("ctrl"),
        QStringLiteral("super"), QStringLiteral("left_super"), QStringLiteral("right_super") };
    return aliases;
}

const QHash<quint32, QString> &KeyMapper::keyNamesByCode()
{
    // The lambda runs once, on the first call, and builds the two tables it reads if nothing has
    // asked for them yet. Neither of them calls back here, so the initialisation cannot recurse.
    static const QHash<quint32, QString> table = [] {
        QHash<quint32, QString> byCode;
        const auto &codes = keyCodes();
        for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
            // insert() replaces an earlier entry with the same code, and QHash iterates in no
            // fixed order. Without this test 58 could come back as "option" or "alt" from one run
            // to the next; skipping "alt" leaves "option".
            if (!reverseLookupAliases().contains(it.key()))
                byCode.insert(it.value(), it.key());
        }
        return byCode;
    }();
    return table;
}

std::optional<quint32> KeyMapper::keyCode(const QString &name)
{
    const auto &codes = keyCodes();
    // "CMD" becomes "cmd" and gives 55. The iterator tells a missing name from a real code 0,
    // which belongs to "a"; a plain value() would return 0 for both.
    const auto it = codes.constFind(name.toLower());
    if (it == codes.cend())
        return std::nullopt;
    return it.value();
}

std::optional<QString> KeyMapper::keyName(quint16 keyCode)
{
    const auto &names = keyNamesByCode();
    const auto it = names.constFind(quint32(keyCode));
    if (it == names.cend())
        return std::nullopt;
    return it.value();
}

QString KeyMapper::storedName(const QString &lowerCaseName)
{
    // The comparison is case-sensitive, so "Super" would pass through unchanged. The code survives
    // the renaming: "super" and "command" are both 55. The other aliases, such as "cmd", are kept
    // as given.
    if (lowerCaseName == QLatin1String("super") || lowerCaseName == QLatin1String("left_super"))
        return QStringLiteral("command");
    if (lowerCaseName == QLatin1String("right_super"))
        return QStringLiteral("right_command");
    return lowerCaseName;
}

} // namespace quillmot
