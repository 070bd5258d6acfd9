#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace quillmot {

// Gives every paragraph of a QML text editor's document the same extra space between its lines.
// A text area has no line spacing of its own; the spacing lives in the paragraphs, so new
// paragraphs inherit it as they are typed or pasted, and only a text set anew (which starts a
// fresh document without undo history) needs it again.
class HelperPromptLineSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged FINAL)
    Q_PROPERTY(int spacing READ spacing WRITE setSpacing NOTIFY spacingChanged FINAL)

public:
    explicit HelperPromptLineSpacing(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);

    // Whether every paragraph of `document` has `spacing` between its lines.
    static bool isSpaced(const QTextDocument *document, int spacing);

Q_SIGNALS:
    void documentChanged();
    void spacingChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_connection;
    int m_spacing = 0;
    bool m_applying = false;
};

} // namespace quillmot
