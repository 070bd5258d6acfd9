// Every configuration reload (at launch and after each outside edit of a helper file) lists,
// reads and parses every helper file on the main thread. A user with many helpers should not
// notice it: 200 files are meant to load in well under 10 ms.
#include "QtBenchmarkMain.h"
#include "model/ConfigLoader.h"
#include "model/HelperMarkdownParser.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace quillmot;

QString paragraph(int index)
{
    QString text;
    while (text.size() < 700) {
        text += QStringLiteral("Rewrite the text in a clear, friendly register and keep every fact (%1); ").arg(index);
        text += QStringLiteral("use short sentences.\n- Keep lists as lists.\n- Keep code as it is.\n");
    }
    return text;
}

// Helpers as users write them: a name, a shortcut on some, a prompt of a few paragraphs.
Helper typicalHelper(int index)
{
    const bool hold = index % 10 == 0;
    const bool press = !hold && index % 3 == 0;
    return Helper({
        .name = QStringLiteral("Helper %1 – rewrite formally").arg(index),
        .source = hold ? Helper::Source::voice : Helper::Source::selectedText,
        .prompt = paragraph(index),
        .hotkeyMode = hold ? Helper::HotkeyMode::hold : Helper::HotkeyMode::press,
        .pressKey = press ? std::optional<QString>(QString(QChar(u'a' + index % 26))) : std::nullopt,
        .pressModifiers
        = press ? QList<HotkeyModifier> { HotkeyModifier::command, HotkeyModifier::shift } : QList<HotkeyModifier> {},
        .holdKey = hold ? std::optional<QString>(QStringLiteral("right_control")) : std::nullopt,
        .order = 200 - index,
        .symbolName = QStringLiteral("text.bubble"),
        .accent = Helper::allAccents[index % Helper::allAccents.size()],
    });
}

struct HelperFolder {
    QTemporaryDir folder;
    qint64 bytes = 0;

    explicit HelperFolder(int count)
    {
        for (int index = 0; index < count; ++index) {
            const QByteArray text = HelperMarkdownParser::serialize(typicalHelper(index)).toUtf8();
            QFile file(folder.path() + QStringLiteral("/helper-%1.md").arg(index));
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
                qFatal("cannot write the benchmark's helper files");
            bytes += text.size();
        }
    }
};

void BM_LoadHelperFolder(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    HelperFolder fixture(count);
    ConfigLoader loader(fixture.folder.path() + QStringLiteral("/config"));
    for (auto _ : state) {
        const QList<Helper> helpers = loader.loadHelpers(fixture.folder.path());
        if (helpers.size() != count) {
            state.SkipWithError("a helper file did not load");
            break;
        }
        benchmark::DoNotOptimize(helpers.constData());
    }
    state.counters["files"] = count;
    state.SetBytesProcessed(state.iterations() * fixture.bytes);
}
BENCHMARK(BM_LoadHelperFolder)->Arg(200)->Arg(20)->Unit(benchmark::kMillisecond);

// The parse alone, to tell file-system time from the format's own cost.
void BM_ParseHelperFile(benchmark::State &state)
{
    const QString text = HelperMarkdownParser::serialize(typicalHelper(3));
    for (auto _ : state) {
        const Helper helper = HelperMarkdownParser::parse(text, QStringLiteral("helper-3"));
        benchmark::DoNotOptimize(helper.order);
    }
}
BENCHMARK(BM_ParseHelperFile)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLMOT_QT_BENCHMARK_MAIN()
