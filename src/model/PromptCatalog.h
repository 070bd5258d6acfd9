#pragma once

#include "model/Helper.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillmot {

// One ready-made prompt of the prompt library.
struct PromptTemplate {
    // "<category slug>::<title slug>::<number in its category, from 1>".
    QString id;
    QString categoryTitle;
    QString title;
    // As written on the tag line: order, letter case and repeats kept.
    QStringList tags;
    std::optional<QString> symbolName;
    std::optional<Helper::Accent> accent;
    QString body;

    friend bool operator==(const PromptTemplate &, const PromptTemplate &) = default;
};

struct PromptCategory {
    QString id;
    QString title;
    QList<PromptTemplate> templates;

    friend bool operator==(const PromptCategory &, const PromptCategory &) = default;
};

struct PromptCatalog {
    QList<PromptCategory> categories;

    // Every template of every category, in file order.
    QList<PromptTemplate> allTemplates() const;

    friend bool operator==(const PromptCatalog &, const PromptCatalog &) = default;
};

// A template of the file the parser could not take, and why: the person editing the file reads
// this to find it (`line` counts from 1, as an editor shows it).
struct PromptLibraryIssue {
    int line = 0;
    QString message;

    friend bool operator==(const PromptLibraryIssue &, const PromptLibraryIssue &) = default;
};

} // namespace quillmot
