/*
 * Gives network failures stable words for the log and supplies the base URL and network session
 * that requests use. The error keeps Qt's code beside the message, and both the category and the
 * code name are worked out from that code on demand.
 */
#include "openai/OpenAINetwork.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>

namespace quillmot {

OpenAITransportError::OpenAITransportError(QNetworkReply::NetworkError code, QString message)
    : Error(std::move(message))
    , m_code(code)
{
}

// Groups several Qt codes under one word: a refused connection and an unknown host both become
// "host_unreachable". Codes without a case of their own fall to "network_error".
QString OpenAITransportError::category() const
{
    switch (m_code) {
    case QNetworkReply::TimeoutError:
        return QStringLiteral("network_timeout");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("network_unreachable");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("host_unreachable");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("network_connection_lost");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("tls_or_transport_error");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("request_cancelled");
    default:
        return QStringLiteral("network_error");
    }
}

QString OpenAITransportError::codeName() const
{
    // valueToKey gives null for a number the enum does not define; the log then shows the bare
    // number.
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_code);
    return name ? QString::fromLatin1(name) : QString::number(int(m_code));
}

OpenAIDecodingError::OpenAIDecodingError(const QString &detail)
    : Error(QStringLiteral("The reply from OpenAI could not be read: ") + detail)
{
}

QUrl openAIBaseURL()
{
    // A variable holding only white space counts as unset, because the value is trimmed before the
    // check.
    const QString override = qEnvironmentVariable("QUILLMOT_OPENAI_BASE_URL").trimmed();
    if (!override.isEmpty())
        return QUrl(override);
    return QUrl(QStringLiteral("https://api.openai.com"));
}

std::shared_ptr<QNetworkAccessManager> makeOpenAINetworkSession()
{
    return std::shared_ptr<QNetworkAccessManager>(
        new QNetworkAccessManager, [](QNetworkAccessManager *network) { network->deleteLater(); });
}

} // namespace quillmot
