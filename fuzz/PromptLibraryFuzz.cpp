// The prompt library file as the user edits it, read as the readers of the library do: every
// template the catalog holds is whole, and every template left out is named with a line of the
// file.

#include "FuzzSupport.h"
#include "model/ConfigFileOperations.h"
#include "model/PromptCatalogLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quillmot;
    QString text;
    try {
        text = configfiles::decodeUtf8(fuzz::bytes(data, size));
    } catch (const Error &error) {
        // A file that is not UTF-8 is refused with a message before the parser sees it.
        fuzz::checkRefusal(error);
        text = QString::fromUtf8(fuzz::bytes(data, size));
    }
    QList<PromptLibraryIssue> issues;
    const PromptCatalog catalog = PromptCatalogLoader::parse(text, &issues);
    fuzz::check(PromptCatalogLoader::parse(text) == catalog, "the same text gives the same catalog");

    const qsizetype lines = text.size() + 1;
    for (const PromptLibraryIssue &issue : issues) {
        fuzz::check(issue.line >= 1 && issue.line <= lines, "a left-out template names a line of the file");
        fuzz::check(!issue.message.trimmed().isEmpty(), "a left-out template is said why");
    }
    for (const PromptCategory &category : catalog.categories) {
        fuzz::check(!category.title.isEmpty() && category.title == category.title.trimmed(), "a category has a title");
        fuzz::check(category.id == PromptCatalogLoader::slug(category.title), "a category's id is its title's slug");
        fuzz::check(!category.id.isEmpty(), "a slug is never empty");
        int number = 0;
        for (const PromptTemplate &entry : category.templates) {
            ++number;
            fuzz::check(!entry.title.isEmpty() && !entry.body.isEmpty(), "a template has a title and a text");
            fuzz::check(entry.body == entry.body.trimmed(), "a template's text is trimmed");
            fuzz::check(entry.categoryTitle == category.title, "a template knows its category");
            fuzz::check(entry.id
                    == category.id + QStringLiteral("::") + PromptCatalogLoader::slug(entry.title)
                        + QStringLiteral("::") + QString::number(number),
                "a template's id counts the templates of its category");
            fuzz::check(!entry.symbolName || !entry.symbolName->trimmed().isEmpty(), "a symbol is never blank");
            for (const QString &tag : entry.tags)
                fuzz::check(!tag.isEmpty() && tag == tag.trimmed(), "tags are trimmed and never empty");
        }
    }
    return 0;
}
