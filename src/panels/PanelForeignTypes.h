#pragma once

// Types of the layers below that the panels' QML names; those layers know nothing of QML.

#include "model/HelperEditDraftSession.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quillmot {

struct HelperEditDraftSessionForeign {
    Q_GADGET
    QML_FOREIGN(quillmot::HelperEditDraftSession)
    QML_NAMED_ELEMENT(HelperEditDraftSession)
    QML_UNCREATABLE("The helpers panel's model holds the draft.")
};

} // namespace quillmot
