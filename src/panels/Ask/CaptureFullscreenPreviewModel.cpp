/*
 * Keeps one picture published through UiEngine for the view, withdrawing it when it is replaced or
 * the model is destroyed.
 */
#include "panels/Ask/CaptureFullscreenPreviewModel.h"

#include "ui/UiEngine.h"

namespace quillmot {

CaptureFullscreenPreviewModel::CaptureFullscreenPreviewModel(QObject *parent)
    : QObject(parent)
{
}

CaptureFullscreenPreviewModel::~CaptureFullscreenPreviewModel()
{
    UiEngine::withdrawPicture(m_imageSource);
}

void CaptureFullscreenPreviewModel::setImage(const QImage &image)
{
    UiEngine::withdrawPicture(m_imageSource);
    m_imageSource = image.isNull() ? QUrl() : UiEngine::publishPicture(image);
    m_imageSize = image.isNull() ? QSize() : image.size();
    // Sent after both fields are set, so the view never reads a new URL with the old size.
    Q_EMIT imageChanged();
}

void CaptureFullscreenPreviewModel::close()
{
    // Copied first: closing may let go of what holds this callback.
    if (const std::function<void()> close = viewClose)
        close();
}

} // namespace quillmot
