// The page's own text rules, run in a JavaScript engine without a browser: the request block,
// the split that must agree with the application's, and both renderers on hostile text.
#include "panels/ResultViewerWindow/MarkdownResultRenderer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace quillmot;
using namespace quillmot::test;
namespace Renderer = quillmot::MarkdownResultRenderer;

namespace {

// Evaluates the page's rendering.js in a QJSEngine and calls its global functions by name, so the
// page's text rules are checked as the strings they return. The expected values are either HTML
// written out in the test or what the C++ MarkdownResultRenderer gives for the same input. SetUp
// must have loaded the script before call() can find a function. The markdown-it library is not
// loaded there: a test that needs it goes through markdownIt(), which evaluates the library in the
// same engine and then asks the page's script for a renderer.
class ResultPageScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine's compiler comments on the minified script's style; that is not ours to fix.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.compiler.warning=false"));
        QFile file(QStringLiteral(":/result-page/rendering.js"));
        // Fatal checks in SetUp make GoogleTest skip the test body, so no test runs against an
        // engine without the page's functions.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJSValue result = engine.evaluate(QString::fromUtf8(file.readAll()), QStringLiteral("rendering.js"));
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    }

    QJSValue call(const QString &function, const QJSValueList &arguments)
    {
        // An exception thrown in the script does not cross into C++; it comes back as an error
        // value, so it has to be checked here. The function's name is printed because the tests
        // share this one check.
        const QJSValue result = engine.globalObject().property(function).call(arguments);
        EXPECT_FALSE(result.isError()) << function.toStdString() << ": " << result.toString().toStdString();
        return result;
    }

    QString questionHTML(const QString &question)
    {
        return call(QStringLiteral("questionHTML"), { question }).toString();
    }

    // markdown-it as the page creates it, with an image map.
    QJSValue markdownIt(const QJSValue &imageMap)
    {
        // Evaluating the library defines the global markdownit, which is then passed to the page's
        // factory below. The order matters: before this line the property would be undefined.
        const QJSValue loaded = engine.evaluate(Renderer::markdownItScript(), QStringLiteral("markdown-it.min.js"));
        EXPECT_FALSE(loaded.isError()) << loaded.toString().toStdString();
        return call(QStringLiteral("createMarkdownItRenderer"),
            { engine.globalObject().property(QStringLiteral("markdownit")), imageMap });
    }

    // GoogleTest builds a new fixture for each test, so globals that one test defines, such as ran
    // and received, do not reach another.
    QJSEngine engine;
};

} // namespace

TEST_F(ResultPageScriptTest, RequestBlockIsPlainUpTo120Characters)
{
    // 120 is the last length that stays a plain block; 121 below is the first that becomes
    // expandable, so an off-by-one in the limit fails one of the two.
    const QString plain = questionHTML(QString(120, QLatin1Char('q')));
    EXPECT_TRUE(plain.startsWith(QStringLiteral("<div class=\"question plain\">"))) << plain.toStdString();

    const QString long121 = questionHTML(QString(121, QLatin1Char('q')));
    EXPECT_TRUE(long121.startsWith(QStringLiteral("<details class=\"question\">"))) << long121.toStdString();
    EXPECT_TRUE(long121.contains(QStringLiteral("Show more")));

    // A stored line break (decoded from the header) opens the expandable block with both lines.
    const QString decoded = call(QStringLiteral("metadataField"),
        { QStringLiteral("Question"), QStringLiteral("> Question: first\\nsecond <b>") })
                                .toString();
    // The decoded question is only 16 characters, far below 120, so it is the line break and not
    // the length that makes it expandable.
    const QString twoLines = questionHTML(decoded);
    // The one-line summary joins the lines with a space, while the full text on the next line
    // keeps the break. Both must escape the tag, since each is inserted as HTML.
    EXPECT_TRUE(twoLines.contains(QStringLiteral("<span class=\"question-line\">first second &lt;b&gt;</span>")));
    EXPECT_TRUE(twoLines.contains(QStringLiteral("<div class=\"question-full\">first\nsecond &lt;b&gt;</div>")));
    // A question of white space alone gives an empty string, so the page shows no empty box.
    EXPECT_EQ(questionHTML(QStringLiteral(" \n ")), QString());
}

TEST_F(ResultPageScriptTest, SplitAgreesWithTheApplication)
{
    // After C++ unescaping the question field holds two backslashes before the first n and one
    // before the second. A decoder that simply replaced each backslash and n with a line break
    // would treat both alike, so this is where two implementations could drift apart.
    const QString header = QStringLiteral("> **Quillmot output** · Ask\n> Question: a\\\\nb\\nc\n> Context: ctx");
    // The cases cover text without a header, a quote that is not a header, a header with a body, a
    // header running straight into another quote line, CRLF line ends, and a header with nothing
    // after it.
    const QStringList texts = {
        QStringLiteral("\n\nno header"),
        QStringLiteral("> a quote\n\ntext"),
        header + QStringLiteral("\n\n# Answer\n\n- one\n\n"),
        header + QStringLiteral("\n> more quote\nrest"),
        QStringLiteral("\r\n> Helper: h\r\n\r\n  body\r\n"),
        header,
    };
    for (const QString &text : texts) {
        const QJSValue sections = call(QStringLiteral("splitMarkdownSections"), { text });
        // The expected values come from the C++ splitter rather than from literals: the test
        // demands agreement, so a change to the rules has to be made on both sides.
        const Renderer::DisplayParts parts = Renderer::displayParts(text);
        EXPECT_EQ(sections.property(QStringLiteral("content")).toString(), parts.contentMarkdown) << text.toStdString();
        // C++ reports missing metadata as no value, the page as an empty string; value_or brings
        // the two to one form before they are compared.
        EXPECT_EQ(sections.property(QStringLiteral("metadata")).toString(), parts.metadataMarkdown.value_or(QString()))
            << text.toStdString();
        // The field is read from the metadata the page itself split off, so splitting and decoding
        // are checked as the chain they form.
        EXPECT_EQ(call(QStringLiteral("metadataField"),
                      { QStringLiteral("Question"), sections.property(QStringLiteral("metadata")) })
                      .toString(),
            parts.sourceQuestion.value_or(QString()))
            << text.toStdString();
    }
}

TEST_F(ResultPageScriptTest, ScriptTagsInTheAnswerRenderAsText)
{
    const QString hostile = QStringLiteral("</script><script>alert(1)</script>\n\n<img src=x onerror=alert(2)>");
    const QString fallback = call(QStringLiteral("renderFallbackMarkdown"), { hostile, engine.newObject() }).toString();
    EXPECT_TRUE(fallback.contains(QStringLiteral("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;")));
    // The search text has no closing bracket, so an opening tag with attributes would be caught as
    // well.
    EXPECT_FALSE(fallback.contains(QStringLiteral("<script")));
    EXPECT_FALSE(fallback.contains(QStringLiteral("<img")));

    // Evaluating an empty script raises no error, so a missing library would otherwise show up
    // only later as a puzzling failure in the renderer.
    ASSERT_FALSE(Renderer::markdownItScript().isEmpty());
    const QJSValue renderer = markdownIt(engine.newObject());
    // render is called as a method of the renderer: a plain call would leave it without its this
    // object.
    const QString rendered
        = renderer.property(QStringLiteral("render")).callWithInstance(renderer, { hostile }).toString();
    EXPECT_TRUE(rendered.contains(QStringLiteral("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;")))
        << rendered.toStdString();
    EXPECT_FALSE(rendered.contains(QStringLiteral("<script")));
    EXPECT_FALSE(rendered.contains(QStringLiteral("<img")));
}

TEST_F(ResultPageScriptTest, RenderersUseTheInlinedImages)
{
    // The map's keys are image paths as the Markdown writes them, and its values are the data
    // addresses that replace them.
    QJSValue map = engine.newObject();
    map.setProperty(QStringLiteral("result/image 1.png"), QStringLiteral("data:image/png;base64,AAAA"));
    map.setProperty(QStringLiteral("result/photo.jpg"), QStringLiteral("data:image/jpeg;base64,BBBB"));

    const QString fallback = call(QStringLiteral("renderFallbackMarkdown"),
        { QStringLiteral("![photo](result/photo.jpg)\n![other](other.png)"), map })
                                 .toString();
    EXPECT_TRUE(fallback.contains(QStringLiteral("<img src=\"data:image/jpeg;base64,BBBB\" alt=\"photo\">")));
    // An image missing from the map keeps its own address instead of being dropped.
    EXPECT_TRUE(fallback.contains(QStringLiteral("<img src=\"other.png\" alt=\"other\">")));

    const QJSValue renderer = markdownIt(map);
    // Angle brackets are Markdown's way to write a destination containing a space. markdown-it
    // percent-encodes that space, so the lookup has to match the encoded path to the map's key
    // with a plain space.
    const QString rendered
        = renderer.property(QStringLiteral("render"))
              .callWithInstance(renderer, { QStringLiteral("![a](result/photo.jpg) ![b](<result/image 1.png>)") })
              .toString();
    EXPECT_TRUE(rendered.contains(QStringLiteral("src=\"data:image/jpeg;base64,BBBB\""))) << rendered.toStdString();
    EXPECT_TRUE(rendered.contains(QStringLiteral("src=\"data:image/png;base64,AAAA\""))) << rendered.toStdString();
}

TEST_F(ResultPageScriptTest, FallbackRendererBlocks)
{
    // The input leaves out what would make parsing easy: the list ends at a text line without a
    // blank line between them, and the code fence is never closed, so it runs to the end of the
    // text. Inside the fence the blank line and "# kept" must stay as they are, with only the <
    // escaped.
    const QString html = call(QStringLiteral("renderFallbackMarkdown"),
        { QStringLiteral(
              "## Title *x*\n- one\n- **two**\nafter the list\n\n> quoted\n```js\nconst a = 1 < 2;\n\n# kept\n"),
            engine.newObject() })
                             .toString();
    EXPECT_EQ(html,
        QStringLiteral("<h2>Title <em>x</em></h2>\n<ul><li>one</li><li><strong>two</strong></li></ul>\n"
                       "<p>after the list</p>\n<blockquote>quoted</blockquote>\n"
                       "<pre><code class=\"language-js\">const a = 1 &lt; 2;\n\n# kept\n</code></pre>"));
}

TEST_F(ResultPageScriptTest, ShowResultScriptHandsOverHostileTextIntact)
{
    // The viewer hands its page the result as a script call; whatever the answer holds arrives
    // as the same text, and nothing in it runs.
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("result/photo.JPG")), "jpeg-bytes");
    // Each piece tries a different way out of a script string: a closing script tag, a quote and
    // bracket that would end the call, a backslash before a quote, the separators U+2028 and
    // U+2029, which older JavaScript took as line ends inside a string, and a template expression
    // in backticks.
    const QString answer
        = QStringLiteral("</script><script>alert(1)</script>\"); ran = true; (\"\n\\n \\\" \u2028 \u2029 "
                         "![p](result/photo.JPG) ` ${ran = true} `");
    ASSERT_FALSE(engine
                     .evaluate(QStringLiteral("var ran = false, received = null;"
                                              "function showResult(result) { received = result; }"))
                     .isError());
    const QJSValue result = engine.evaluate(
        Renderer::showResultScript(answer, QStringLiteral("t\"</title>"), folder.path(), QStringLiteral("Dark")));
    ASSERT_FALSE(result.isError()) << result.toString().toStdString();

    const QJSValue received = engine.globalObject().property(QStringLiteral("received"));
    EXPECT_FALSE(engine.globalObject().property(QStringLiteral("ran")).toBool());
    EXPECT_EQ(received.property(QStringLiteral("markdown")).toString(), answer);
    EXPECT_EQ(received.property(QStringLiteral("title")).toString(), QStringLiteral("t\"</title>"));
    // "Dark" with a capital is not one of the known mode names, so it arrives as "system".
    EXPECT_EQ(received.property(QStringLiteral("themeMode")).toString(), QStringLiteral("system"));
    // The upper-case extension still gives the image/jpeg type, while the map's key keeps the
    // spelling used in the Markdown so that the page can find it.
    EXPECT_EQ(received.property(QStringLiteral("images")).property(QStringLiteral("result/photo.JPG")).toString(),
        QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(QByteArray("jpeg-bytes").toBase64()));
}
