// A stand-in for "some other application": one window with one text field, driven from outside.
// It reports what happens to the field on standard output, one line per change:
//   ready <window id>          the window is shown and the field has the focus
//   text <text as JSON string> the field's text changed
//   owned                      it holds the clipboard (clipboard owner mode)
// Options: --text <initial text>  --select <start> <length>  --title <window title>
// Clipboard owner mode, without a window: --own-clipboard <text> <PNG file> puts both on the
// clipboard; a line "own" on standard input takes the clipboard back.
// (The file extension keeps it out of the test program's own sources.)
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

static void report(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmot-test-target"));
    const QStringList args = QApplication::arguments();

    if (args.size() == 4 && args[1] == QLatin1String("--own-clipboard")) {
        const QString text = args[2];
        QFile file(args[3]);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray png = file.readAll();
        auto own = [&] {
            auto *data = new QMimeData;
            data->setText(text);
            data->setData(QStringLiteral("image/png"), png);
            QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
            report("owned");
        };
        own();
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char line[64] = {};
            const ssize_t n = ::read(0, line, sizeof line - 1);
            if (n <= 0) {
                QApplication::quit();
                return;
            }
            if (QByteArray(line, int(n)).trimmed() == "own")
                own();
        });
        return app.exec();
    }

    QString text;
    QString title = QStringLiteral("Quillmot Test Target");
    int selectStart = -1, selectLength = 0;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--text") && i + 1 < args.size())
            text = args[++i];
        else if (args[i] == QLatin1String("--title") && i + 1 < args.size())
            title = args[++i];
        else if (args[i] == QLatin1String("--select") && i + 2 < args.size()) {
            selectStart = args[++i].toInt();
            selectLength = args[++i].toInt();
        }
    }

    QWidget window;
    window.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(text, &window);
    field->setObjectName(QStringLiteral("field"));
    field->setAccessibleName(QStringLiteral("Target field"));
    layout->addWidget(field);
    window.resize(420, 80);
    window.move(100, 100);

    QObject::connect(field, &QLineEdit::textChanged, [](const QString &now) {
        const QByteArray json = QJsonDocument(QJsonArray { now }).toJson(QJsonDocument::Compact);
        report("text " + json.mid(1, json.size() - 2));
    });

    window.show();
    window.activateWindow();
    field->setFocus();
    if (selectStart >= 0)
        field->setSelection(selectStart, selectLength);
    QTimer::singleShot(200, [&] {
        window.activateWindow();
        field->setFocus();
        if (selectStart >= 0)
            field->setSelection(selectStart, selectLength);
        report("ready " + QByteArray::number(quint64(window.winId())));
    });
    return app.exec();
}
