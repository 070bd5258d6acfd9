/*
 * Sorts by a collator that takes the default locale at construction, so a later
 * QLocale::setDefault() does not reach an existing comparer.
 */
#include "model/LocalizedCompare.h"

#include <QLocale>

namespace quillmot {

LocalizedCaseInsensitiveCompare::LocalizedCaseInsensitiveCompare()
    : m_collator(QLocale())
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int LocalizedCaseInsensitiveCompare::operator()(const QString &a, const QString &b) const
{
    return m_collator.compare(a, b);
}

} // namespace quillmot
