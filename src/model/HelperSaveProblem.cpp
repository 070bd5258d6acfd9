/*
 * Builds each problem through a named factory that fills either the issue or the description;
 * whether an issue is present then decides which texts title() and detail() give.
 */
#include "model/HelperSaveProblem.h"

namespace quillmot {

HelperSaveProblem HelperSaveProblem::shortcut(ShortcutRecordingIssue issue)
{
    HelperSaveProblem problem;
    problem.m_issue = std::move(issue);
    return problem;
}

HelperSaveProblem HelperSaveProblem::saveFailed(QString description)
{
    HelperSaveProblem problem;
    problem.m_description = std::move(description);
    return problem;
}

HelperSaveProblem HelperSaveProblem::fileChangedOnDisk(QString description)
{
    HelperSaveProblem problem = saveFailed(std::move(description));
    // m_issue stays empty here, so the title is the same as for a failed write.
    problem.m_fileChangedOnDisk = true;
    return problem;
}

QString HelperSaveProblem::title() const
{
    return m_issue ? m_issue->title() : QStringLiteral("Could not save helper");
}

QString HelperSaveProblem::detail() const
{
    return m_issue ? m_issue->detail() : m_description;
}

} // namespace quillmot
