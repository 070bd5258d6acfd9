#pragma once

// Types of the layers below that the panels' QML names; those layers know nothing of QML.

#include "model/HelperEditDraftSession.h"
#include "voice/LiveWaveformHistogramModel.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

struct HelperEditDraftSessionForeign {
    Q_GADGET
    QML_FOREIGN(quillmot::HelperEditDraftSession)
    QML_NAMED_ELEMENT(HelperEditDraftSession)
    QML_UNCREATABLE("The helpers panel's model holds the draft.")
};

// The live level of a recording; each waveform a panel draws makes its own.
struct LiveWaveformHistogramModelForeign {
    Q_GADGET
    QML_FOREIGN(quillmot::LiveWaveformHistogramModel)
    QML_NAMED_ELEMENT(LiveWaveformHistogramModel)
};

} // namespace quillmot
