// What the result page may load: itself and inlined images, never a file or a web address.
#include "panels/ResultViewerWindow/ResultPageAccess.h"

#include <gtest/gtest.h>

using namespace quillmot;

// Feeds one table of addresses to ResultPageAccess::mayLoad and compares each verdict with the
// expected one. The scheme alone is not enough to pass: page.html is allowed under
// quillmot-result, while image-1.png under the same host is refused.
TEST(ResultPageAccessTest, PageLoadsOnlyItselfAndInlinedData)
{
    const struct {
        const char *url;
        bool allowed;
        const char *why;
    } cases[] = {
        { "quillmot-result://viewer/page.html", true, "the page itself" },
        { "QUILLMOT-RESULT://viewer/page.html#top", true, "scheme case and a fragment change nothing" },
        { "data:image/png;base64,AAAA", true, "an inlined image" },
        { "blob:quillmot-result://viewer/5b1c", true, "the page's own object" },
        { "quillmot-result://viewer/image-1.png", false, "a reference the inliner refused, against the page's base" },
        { "quillmot-result://viewer/../page.html/x", false, "anything else under our scheme" },
        { "file:///root/Documents/Quillmot/outputs/other.png", false, "a file next to the result" },
        { "file:///etc/passwd", false, "a file elsewhere" },
        { "https://example.org/pixel.png", false, "the network" },
        { "http://127.0.0.1:8080/", false, "a local server" },
        { "qrc:/result-page/page.js", false, "our resources are injected, never fetched" },
        { "", false, "an empty address" },
    };
    // A non-fatal check, so one wrong verdict does not hide the rows after it. The address and its
    // reason are printed because the rows share one line of code and a failure could not be told
    // apart otherwise.
    for (const auto &row : cases)
        EXPECT_EQ(ResultPageAccess::mayLoad(QUrl(QString::fromUtf8(row.url))), row.allowed)
            << row.url << ": " << row.why;
}
