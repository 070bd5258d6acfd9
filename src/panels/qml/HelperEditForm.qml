// The in-panel editor of one helper: its name and its prompt, written into the edit session's
// draft as they are typed. It saves nothing itself; leaving the editor decides.
import QtQuick

Column {
    id: form

    property QtObject session
    property var colors: ({})

    spacing: 8

    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, c.a * a)
    }

    // The fields start from the draft and reload from it after a revert.
    function load() {
        if (!session)
            return
        nameInput.text = session.name
        promptInput.text = session.prompt
    }

    Component.onCompleted: {
        load()
        nameInput.forceActiveFocus()
    }

    Connections {
        target: form.session
        function onRevertGenerationChanged() {
            form.load()
        }
    }

    Text {
        x: 4
        text: "Name"
        color: form.colors.muted
        font.pixelSize: 12
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }

    Rectangle {
        width: form.width
        height: 40
        radius: 10
        color: form.colors.textBackground
        border.width: 1
        border.color: form.session && form.session.nameIsBlank ? form.colors.warning
                                                                : form.withAlpha(Qt.rgba(0.12, 0.50, 0.95, 1),
                                                                                 nameInput.activeFocus ? 0.86 : 0.46)

        TextInput {
            id: nameInput
            objectName: "nameInput"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: TextInput.AlignVCenter
            color: form.colors.text
            font.pixelSize: 15
            clip: true
            selectByMouse: true
            KeyNavigation.tab: promptInput
            onTextEdited: form.session.name = text
        }
    }

    Text {
        x: 4
        visible: form.session !== null && form.session.nameIsBlank
        text: "A helper needs a name"
        color: form.colors.warning
        font.pixelSize: 11
        textFormat: Text.PlainText
    }

    Text {
        x: 4
        text: "Prompt"
        color: form.colors.muted
        font.pixelSize: 12
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }

    Rectangle {
        width: form.width
        height: form.height - y - 4
        radius: 10
        color: form.colors.textBackground
        border.width: 1
        border.color: form.withAlpha(Qt.rgba(0.12, 0.50, 0.95, 1), promptInput.activeFocus ? 0.86 : 0.46)

        Flickable {
            id: promptScroll
            anchors.fill: parent
            anchors.margins: 10
            contentWidth: width
            contentHeight: promptInput.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            function ensureVisible(r) {
                if (contentY >= r.y)
                    contentY = r.y
                else if (contentY + height <= r.y + r.height)
                    contentY = r.y + r.height - height
            }

            TextEdit {
                id: promptInput
                objectName: "promptInput"
                width: promptScroll.width
                wrapMode: TextEdit.Wrap
                color: form.colors.text
                font.pixelSize: 14
                selectByMouse: true
                textFormat: TextEdit.PlainText
                onCursorRectangleChanged: promptScroll.ensureVisible(cursorRectangle)
                onTextChanged: {
                    if (form.session && activeFocus)
                        form.session.prompt = text
                }
            }
        }
    }
}
