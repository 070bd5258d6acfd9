// The Prompt Sandbox window's contents: the source, prompt and result editors on the left, the
// prompt library on the right, with a divider between them that the user can drag. Everything
// shown comes from the model and every control acts through it; the page keeps no state.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property PromptSandboxModel model

    color: Theme.promptSandboxWindow

    // The cancel command closes the window as its close button does (Escape does too, through
    // the window); every other key goes to the control that has the keyboard.
    Shortcut {
        sequences: ["Ctrl+."]
        context: Qt.WindowShortcut
        onActivated: root.Window.window.close()
    }

    Basic.SplitView {
        id: panes
        objectName: "panes"
        anchors.fill: parent
        orientation: Qt.Horizontal

        // A hairline between the panes; the pointer finds it in a wider strip around it.
        handle: Rectangle {
            id: paneHandle
            implicitWidth: Theme.borderWidth
            color: Theme.promptSandboxBorder
            containmentMask: Item {
                x: (paneHandle.width - width) / 2
                width: Theme.promptSandboxDividerGrip
                height: paneHandle.height
            }
        }

        PromptSandboxEditorPane {
            objectName: "editorPane"
            Basic.SplitView.minimumWidth: Theme.promptSandboxEditorPaneMinWidth
            Basic.SplitView.fillWidth: true
            model: root.model
        }
        PromptSandboxLibraryPane {
            objectName: "libraryPane"
            Basic.SplitView.minimumWidth: Theme.promptSandboxLibraryPaneMinWidth
            Basic.SplitView.preferredWidth: Theme.promptSandboxLibraryPaneWidth
            model: root.model
        }
    }
}
