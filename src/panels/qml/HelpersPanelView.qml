// The helpers panel: a search field over the Ask row and the helper rows, or the in-panel editor
// of one helper. Everything it shows comes from the model; what the user does goes back to it.
// The keys that drive the list (Return, Tab with a completion shown, arrows, digits) are taken
// before they reach this view; Escape belongs to the window.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: root

    required property HelpersPanelModel model
    required property bool translucent

    width: Theme.helpersPanelWidth
    height: Theme.helpersPanelHeight

    // The chrome: the glass plate and its border, as high as the panel's shell.
    Item {
        id: chrome
        width: Theme.helpersPanelWidth
        height: root.model.panelShellHeight

        GlassBackground {
            anchors.fill: parent
            backdropColor: Theme.windowBackground
            backdropOpacity: root.translucent ? Theme.glassBackdropOpacity : 1
            overlayColor: root.model.editing ? Theme.glassOverlayDense : Theme.glassOverlay
            cornerRadius: Theme.radiusPanel
            rimOpacity: root.model.editing ? Theme.glassRimOpacityDense : Theme.glassRimOpacity
            highlightGradientStrength: root.model.editing ? Theme.glassHighlightDense : Theme.glassHighlight
        }

        Rectangle {
            anchors.fill: parent
            color: Theme.clear
            radius: Theme.radiusPanel
            border.width: Theme.hairline
            border.color: Theme.border
        }
    }

    // The mode's content, faded during mode changes while the chrome stays.
    Item {
        id: content
        objectName: "content"
        x: Theme.spacingCard
        y: Theme.spacingSection
        width: Theme.helpersPanelWidth - 2 * Theme.spacingCard
        height: Math.max(0, root.model.panelShellHeight - 2 * Theme.spacingSection)

        // Each mode is built afresh when the panel enters it and let go when it leaves. The
        // loaded content is told the model and its area, once, before it completes.
        Loader {
            id: listLoader
            width: parent.width
            active: !root.model.editing
            Component.onCompleted: setSource("HelpersListContent.qml", { model: root.model, area: content })
        }

        Loader {
            id: editLoader
            width: parent.width
            active: root.model.editing && root.model.editDraft !== null
            Component.onCompleted: setSource("HelperEditContent.qml", { model: root.model, area: content })
        }
    }

    NumberAnimation {
        id: fade
        target: content
        property: "opacity"
        duration: 120
        easing.type: Easing.InOutQuad
    }

    Connections {
        target: root.model
        function onContentOpacityChanged() {
            fade.stop()
            if (root.model.contentOpacityAnimated) {
                fade.to = root.model.contentOpacity
                fade.start()
            } else {
                content.opacity = root.model.contentOpacity
            }
        }
    }

}
