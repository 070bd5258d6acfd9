/*
 * Converts a voice run's prompt context to JSON and back, so that it can be stored with a
 * recording and read again for a retry. toJson() leaves out optional values that are not set, and
 * fromJson() reads them back as not set. The mode travels as text through toString() and
 * voicePromptModeFromString(), whose spellings must stay the same, or stored contexts can no
 * longer be read.
 */
#include "voice/VoicePromptContext.h"

#include "openai/StrictBase64.h"
#include "storage/StorageJson.h"

namespace quillmot {
namespace {

using namespace Qt::StringLiterals;

} // namespace

QString toString(VoicePromptMode mode)
{
    return mode == VoicePromptMode::voiceInstructionTransformsSource ? u"voiceInstructionTransformsSource"_s
                                                                     : u"promptTransformsTranscript"_s;
}

std::optional<VoicePromptMode> voicePromptModeFromString(const QString &text)
{
    if (text == "promptTransformsTranscript"_L1)
        return VoicePromptMode::promptTransformsTranscript;
    if (text == "voiceInstructionTransformsSource"_L1)
        return VoicePromptMode::voiceInstructionTransformsSource;
    return std::nullopt;
}

std::optional<ClipboardImage> VoicePromptContext::sourceImage() const
{
    // The three parts are stored and read independently, so some may be missing: data and a MIME
    // type without a file extension give no image.
    if (!sourceImageData || !sourceImageMimeType || !sourceImageFileExtension)
        return std::nullopt;
    return ClipboardImage { *sourceImageData, *sourceImageMimeType, *sourceImageFileExtension };
}

QJsonObject VoicePromptContext::toJson() const
{
    QJsonObject object;
    object.insert("helperName"_L1, helperName);
    object.insert("prompt"_L1, prompt);
    object.insert("mode"_L1, toString(mode));
    // Tests whether a value is set, not whether it has content: an empty source text is still
    // written.
    if (sourceText)
        object.insert("sourceText"_L1, *sourceText);
    // JSON has no type for raw bytes, so the image is written as Base64 text, about a third
    // longer: 3 bytes become 4 characters.
    if (sourceImageData)
        object.insert("sourceImageData"_L1, QString::fromLatin1(sourceImageData->toBase64()));
    if (sourceImageMimeType)
        object.insert("sourceImageMimeType"_L1, *sourceImageMimeType);
    if (sourceImageFileExtension)
        object.insert("sourceImageFileExtension"_L1, *sourceImageFileExtension);
    return object;
}

VoicePromptContext VoicePromptContext::fromJson(const QJsonObject &object)
{
    const storagejson::ObjectReader reader(object);
    VoicePromptContext context;
    context.helperName = reader.requiredString("helperName"_L1);
    context.prompt = reader.requiredString("prompt"_L1);
    if (const auto mode = reader.optionalString("mode"_L1)) {
        const auto decoded = voicePromptModeFromString(*mode);
        // An unknown mode is refused rather than replaced by the default, which could apply the
        // prompt to the wrong input. fail() has to throw here, because the empty result would be
        // dereferenced below.
        if (!decoded)
            storagejson::ObjectReader::fail("mode"_L1, u"has the unknown value \""_s + *mode + u'"');
        context.mode = *decoded;
    }
    context.sourceText = reader.optionalString("sourceText"_L1);
    if (const auto image = reader.optionalString("sourceImageData"_L1)) {
        auto data = decodeBase64Strictly(image->toLatin1());
        if (!data)
            storagejson::ObjectReader::fail("sourceImageData"_L1, u"is not Base64"_s);
        context.sourceImageData = std::move(*data);
    }
    context.sourceImageMimeType = reader.optionalString("sourceImageMimeType"_L1);
    context.sourceImageFileExtension = reader.optionalString("sourceImageFileExtension"_L1);
    return context;
}

} // namespace quillmot
