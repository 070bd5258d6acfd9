#pragma once

#include <QCollator>
#include <QString>

namespace quillmot {

// Compares texts as the user's language sorts them, ignoring letter case: "Alpha" < "beta", and
// "x" equals "X". Build one per sort (it holds a collator of the current locale).
class LocalizedCaseInsensitiveCompare {
public:
    LocalizedCaseInsensitiveCompare();

    // Negative, zero or positive, like QString::compare.
    int operator()(const QString &a, const QString &b) const;

private:
    QCollator m_collator;
};

} // namespace quillmot
