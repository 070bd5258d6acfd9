// The attached screen capture or image file, small and rounded: a click shows it full screen,
// the badge on its corner takes it off the instruction. Tab reaches both, the picture first.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Panels
import Quillmot.Ui

Basic.AbstractButton {
    id: thumbnail
    // Qt answers a screen reader's press of a Controls button without clicking it.
    Accessible.onPressAction: thumbnail.clicked()
    // Named by what it shows; its hover hint says what a press does.
    Accessible.name: "Screenshot"
    Accessible.description: "Click to view full screen"

    required property AskPanelModel model
    // The colour the thumbnail stands on, which rounds its corners (opaque: the ring must hide
    // the corners whole).
    property color plateColor: Theme.windowBackground

    objectName: "captureThumbnail"
    implicitWidth: Theme.askThumbnailSize
    implicitHeight: Theme.askThumbnailSize
    padding: 0
    focusPolicy: Qt.TabFocus
    // Return presses the focused control, as Space does, and goes no further.
    Keys.onReturnPressed: event => {
        if (!event.isAutoRepeat)
            thumbnail.clicked()
    }
    Keys.onEnterPressed: event => {
        if (!event.isAutoRepeat)
            thumbnail.clicked()
    }
    hoverEnabled: true
    enabled: !thumbnail.model.isRunning
    onClicked: thumbnail.model.expandCapture()

    contentItem: Item {
        Image {
            objectName: "captureImage"
            anchors.fill: parent
            source: thumbnail.model.capturePreviewSource
            sourceSize.width: 2 * Theme.askThumbnailSize
            sourceSize.height: 2 * Theme.askThumbnailSize
            fillMode: Image.PreserveAspectCrop
            // Loaded in place from a small picture the model serves (see UiEngine::publishPicture).
        }
        // The scene graph clips to rectangles only: a ring in the panel's colour, whose inner
        // edge is the thumbnail's rounded outline, hides the picture's corners.
        Rectangle {
            readonly property real ring: Theme.radiusField / 2
            x: -ring
            y: -ring
            width: parent.width + 2 * ring
            height: parent.height + 2 * ring
            radius: Theme.radiusField + ring
            color: Theme.clear
            border.width: ring
            border.color: thumbnail.plateColor
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusField
            color: Theme.clear
            border.width: Theme.borderWidth
            border.color: Theme.alpha(Theme.separator, 0.7)
        }
    }

    HoverHint {
        anchors.bottom: parent.top
        anchors.bottomMargin: Theme.spacingTight
        anchors.left: parent.left
        text: "Click to view full screen"
        shown: thumbnail.hovered
    }

    // Shown while it has the keyboard, by Tab or placed there by the panel; a click leaves the
    // keyboard where it was. Over the ring that rounds the picture, under the badge.
    FocusRing {
        z: 1
        shown: thumbnail.activeFocus && thumbnail.focusReason !== Qt.MouseFocusReason
        cornerRadius: Theme.radiusField
    }

    Basic.AbstractButton {
        id: remove
        // Qt answers a screen reader's press of a Controls button without clicking it.
        Accessible.onPressAction: remove.clicked()
        objectName: "removeCapture"
        z: 1 // over the picture and the ring that rounds it
        // On the thumbnail's top-right corner, moved out so that it straddles it.
        x: thumbnail.width - width + Theme.spacingIcon
        y: -Theme.spacingIcon
        width: Theme.askRemoveBadgeSize
        height: Theme.askRemoveBadgeSize
        padding: 0
        focusPolicy: Qt.TabFocus
        // Return presses the focused control, as Space does, and goes no further.
        Keys.onReturnPressed: event => {
            if (!event.isAutoRepeat)
                remove.clicked()
        }
        Keys.onEnterPressed: event => {
            if (!event.isAutoRepeat)
                remove.clicked()
        }
        hoverEnabled: true
        enabled: !thumbnail.model.isRunning
        Accessible.name: "Remove screenshot"
        onClicked: thumbnail.model.removeCapture()

        background: Rectangle {
            radius: width / 2
            color: Theme.alpha(Theme.shade, 0.78)
            border.width: Theme.hairline
            border.color: Theme.windowBackground
        }
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: Theme.askRemoveSymbol
                height: Theme.askRemoveSymbol
                sourceSize.width: Theme.askRemoveSymbol
                sourceSize.height: Theme.askRemoveSymbol
                source: "image://quillmot-symbols/xmark?weight=bold&color=" + encodeURIComponent(String(Theme.onAccent))
            }
        }

        SystemToolTip {
            text: "Remove screenshot"
            shown: remove.hovered
        }

        FocusRing {
            shown: remove.activeFocus && remove.focusReason !== Qt.MouseFocusReason
            cornerRadius: remove.width / 2
        }
    }
}
