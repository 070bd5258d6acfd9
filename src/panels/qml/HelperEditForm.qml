// The in-panel editor of one helper: its name and its prompt, written into the edit session's
// draft as they are typed. It saves nothing itself; leaving the editor decides. Qt Quick puts an
// item on the accessibility bus only when it says what it is: each field names itself, so that a
// screen reader hears the form and which field has the keyboard.
import QtQuick
import Quillmot.Panels
import Quillmot.Ui

Column {
    id: form

    property HelperEditDraftSession session

    spacing: Theme.spacingMedium

    // The fields start from the draft and reload from it after a revert, and from a new session's
    // when the editor stays on a helper it has just saved.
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
    onSessionChanged: load()

    Connections {
        target: form.session
        function onRevertGenerationChanged() {
            form.load()
        }
    }

    Text {
        x: Theme.spacingTight
        text: "Name"
        color: Theme.muted
        font.pixelSize: Theme.fontLabel
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }

    Rectangle {
        width: form.width
        height: Theme.fieldHeight
        radius: Theme.radiusField
        color: Theme.textBackground
        border.width: Theme.borderWidth
        border.color: form.session && form.session.nameIsBlank ? Theme.warning
                                                                : Theme.alpha(Theme.selection,
                                                                                 nameInput.activeFocus ? 0.86 : 0.46)

        TextInput {
            id: nameInput
            objectName: "nameInput"
            Accessible.role: Accessible.EditableText
            Accessible.name: "Name"
            Accessible.description: nameWarning.visible ? nameWarning.text : ""
            Accessible.editable: true
            anchors.fill: parent
            anchors.leftMargin: Theme.spacingCard
            anchors.rightMargin: Theme.spacingCard
            verticalAlignment: TextInput.AlignVCenter
            color: Theme.text
            font.pixelSize: Theme.fontField
            clip: true
            selectByMouse: true
            KeyNavigation.tab: promptInput
            onTextEdited: form.session.name = text
        }
    }

    Text {
        id: nameWarning
        x: Theme.spacingTight
        visible: form.session !== null && form.session.nameIsBlank
        text: "A helper needs a name"
        color: Theme.warning
        font.pixelSize: Theme.fontFootnote
        textFormat: Text.PlainText
    }

    Text {
        x: Theme.spacingTight
        text: "Prompt"
        color: Theme.muted
        font.pixelSize: Theme.fontLabel
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }

    Rectangle {
        width: form.width
        height: form.height - y - Theme.spacingTight
        radius: Theme.radiusField
        color: Theme.textBackground
        border.width: Theme.borderWidth
        border.color: Theme.alpha(Theme.selection, promptInput.activeFocus ? 0.86 : 0.46)

        Flickable {
            id: promptScroll
            anchors.fill: parent
            anchors.margins: Theme.spacingLarge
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
                Accessible.role: Accessible.EditableText
                Accessible.name: "Prompt"
                Accessible.editable: true
                Accessible.multiLine: true
                width: promptScroll.width
                wrapMode: TextEdit.Wrap
                color: Theme.text
                font.pixelSize: Theme.fontCallout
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
