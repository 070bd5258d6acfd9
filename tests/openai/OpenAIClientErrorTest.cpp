/*
 * Pins the wording and the categories that the OpenAI error types give. Nothing here opens a
 * connection: errors are built straight from a status, a size or a Qt error code, and their text
 * is compared with exact strings.
 */
#include "openai/OpenAIClientError.h"
#include "openai/OpenAINetwork.h"

#include <gtest/gtest.h>

using quillmot::OpenAIClientError;
using quillmot::OpenAITransportError;

TEST(OpenAIClientError, EveryCaseHasItsMessage)
{
    // The size limit is given in bytes and shown in whole units of 1,048,576, rounded down:
    // 26,214,400 gives 25, one byte short of a unit gives 0, and one byte short of two gives 1.
    const struct {
        OpenAIClientError error;
        const char *message;
    } cases[] = {
        { OpenAIClientError::httpError(502), "OpenAI request failed with HTTP 502" },
        { OpenAIClientError::apiError("Quota exceeded"), "OpenAI API error: Quota exceeded" },
        { OpenAIClientError::audioFileTooLarge(26'214'400),
            "Recorded audio file is larger than the OpenAI limit of 25 MB" },
        { OpenAIClientError::audioFileTooLarge(1'048'575),
            "Recorded audio file is larger than the OpenAI limit of 0 MB" },
        { OpenAIClientError::audioFileTooLarge(2'097'151),
            "Recorded audio file is larger than the OpenAI limit of 1 MB" },
        { OpenAIClientError::missingAPIKey(), "OpenAI API key is missing" },
        { OpenAIClientError::invalidResponse(), "Invalid server response" },
        { OpenAIClientError::emptyOutput(), "OpenAI returned empty output" },
        { OpenAIClientError::emptyAudioFile(), "Recorded audio file is empty" },
        { OpenAIClientError::unexpectedImageOutput(), "OpenAI returned an image where text was expected" },
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(testCase.error.message(), QString::fromUtf8(testCase.message));
        // The text must be the same through what(). EXPECT_STREQ compares the characters, where
        // EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(testCase.error.what(), testCase.message);
    }
}

TEST(OpenAIClientError, FailureCategoryOfStatus)
{
    // 429 lies within 400 to 499 but has a category of its own, so it must be picked out before
    // the range. 499 and 599 are the upper edges of their ranges; 302 and 600 fall outside both.
    const struct {
        qint64 status;
        const char *category;
    } cases[] = {
        { 429, "rate_limit" },
        { 500, "server_error" },
        { 599, "server_error" },
        { 400, "client_error" },
        { 404, "client_error" },
        { 499, "client_error" },
        { 302, "http_error" },
        { 600, "http_error" },
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(OpenAIClientError::failureCategory(testCase.status), QString::fromUtf8(testCase.category))
            << testCase.status;
}

TEST(OpenAITransportError, CategoryOfNetworkFailure)
{
    // Several codes may share a category: an unknown host and a refused connection both give
    // host_unreachable. The proxy code stands for those without a narrower category.
    const struct {
        QNetworkReply::NetworkError code;
        const char *category;
    } cases[] = {
        { QNetworkReply::TimeoutError, "network_timeout" },
        { QNetworkReply::TemporaryNetworkFailureError, "network_unreachable" },
        { QNetworkReply::HostNotFoundError, "host_unreachable" },
        { QNetworkReply::ConnectionRefusedError, "host_unreachable" },
        { QNetworkReply::RemoteHostClosedError, "network_connection_lost" },
        { QNetworkReply::SslHandshakeFailedError, "tls_or_transport_error" },
        { QNetworkReply::OperationCanceledError, "request_cancelled" },
        { QNetworkReply::ProxyAuthenticationRequiredError, "network_error" },
    };
    // The message "m" is arbitrary, since only the code varies between rows.
    for (const auto &testCase : cases)
        EXPECT_EQ(
            OpenAITransportError(testCase.code, QStringLiteral("m")).category(), QString::fromUtf8(testCase.category))
            << int(testCase.code);
}
