#pragma once

#include "core/Error.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace quillmot {

// No HTTP reply arrived: the connection was refused, dropped or timed out, TLS failed …
// The message is the network layer's own description; the code tells the cases apart.
// A time-out carries `QNetworkReply::TimeoutError`, never the cancellation code: cancelling is
// reported as `CancellationError` instead.
class OpenAITransportError : public Error {
public:
    OpenAITransportError(QNetworkReply::NetworkError code, QString message);

    QNetworkReply::NetworkError code() const noexcept { return m_code; }
    bool isTimeout() const noexcept { return m_code == QNetworkReply::TimeoutError; }

    // The debug log's word for the failure ("network_timeout", "host_unreachable", …).
    QString category() const;
    // The code's name, such as "ConnectionRefusedError".
    QString codeName() const;

private:
    QNetworkReply::NetworkError m_code;
};

// A successful reply whose body does not have the expected shape.
class OpenAIDecodingError : public Error {
public:
    explicit OpenAIDecodingError(const QString &detail);
};

// "https://api.openai.com", unless QUILLMOT_OPENAI_BASE_URL names another base (tests point it
// at a local server). Read each time it is called.
QUrl openAIBaseURL();

// A network session suitable for the OpenAI clients. Its deleter defers the deletion to the
// event loop, so the last owner may let go of it from inside one of its replies' signals.
std::shared_ptr<QNetworkAccessManager> makeOpenAINetworkSession();

} // namespace quillmot
