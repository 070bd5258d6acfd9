// The picture attached to an Ask instruction, alone and large on a dimmed screen. A click on the
// dimmed part or on the close button closes it (Escape too, taken before it reaches any view); a
// click on the picture itself does not.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Panels
import Quillmot.Ui

Item {
    id: root

    required property CaptureFullscreenPreviewModel model
    required property bool translucent

    // The picture scaled to fit inside the margin, its sides in proportion.
    readonly property real fitScale: Math.min(stage.width / Math.max(1, root.model.imageSize.width),
                                              stage.height / Math.max(1, root.model.imageSize.height))

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Theme.alpha(Theme.shade, Theme.captureBackdropOpacity)

        MouseArea {
            anchors.fill: parent
            onClicked: root.model.close()
        }
    }

    Item {
        id: stage
        anchors.fill: parent
        anchors.margins: Theme.capturePreviewMargin
    }

    // A soft shadow under the picture, below and around it: a thin ring every two points, fading
    // outwards (the software renderer draws no blur).
    Item {
        x: picture.x
        y: picture.y + Theme.captureShadowOffset
        width: picture.width
        height: picture.height
        visible: picture.status === Image.Ready

        Repeater {
            model: Theme.captureShadowRadius / 2

            Rectangle {
                id: ring
                required property int index
                readonly property real spread: 2 * (ring.index + 1)

                x: -ring.spread
                y: -ring.spread
                width: ring.parent.width + 2 * ring.spread
                height: ring.parent.height + 2 * ring.spread
                radius: ring.spread
                color: Theme.alpha(Theme.shade, 2 * Theme.captureShadowOpacity / Theme.captureShadowRadius)
            }
        }
    }

    Image {
        id: picture
        objectName: "previewImage"
        anchors.centerIn: stage
        width: root.model.imageSize.width * root.fitScale
        height: root.model.imageSize.height * root.fitScale
        source: root.model.imageSource
        fillMode: Image.Stretch
        smooth: true

        // Taken here, so a click on the picture does not reach the backdrop.
        MouseArea {
            anchors.fill: parent
        }
    }

    Basic.AbstractButton {
        id: closeButton
        // Qt answers a screen reader's press of a Controls button without clicking it.
        Accessible.onPressAction: closeButton.clicked()
        objectName: "closePreview"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Theme.captureCloseInset
        width: Theme.captureCloseSize
        height: Theme.captureCloseSize
        padding: 0
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        Accessible.name: "Close preview"
        onClicked: root.model.close()

        background: Rectangle {
            radius: width / 2
            color: Theme.alpha(Theme.captureCloseInk, Theme.captureCloseFillOpacity)
        }
        contentItem: Item {
            Image {
                anchors.centerIn: parent
                width: Theme.captureCloseSymbol
                height: Theme.captureCloseSymbol
                sourceSize.width: Theme.captureCloseSymbol
                sourceSize.height: Theme.captureCloseSymbol
                source: "image://quillmot-symbols/xmark?weight=bold&color="
                        + encodeURIComponent(String(Theme.captureCloseInk))
            }
        }

        SystemToolTip {
            text: "Close preview"
            shown: closeButton.hovered
        }
    }
}
