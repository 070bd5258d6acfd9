// The Prompt Sandbox window's contents: the source, prompt and result editors on the left, the
// prompt library on the right, with a divider between them that the user can drag. On a screen
// too narrow for the two side by side, the library lies under the editors instead, so that the
// page scrolls up and down only. Everything shown comes from the model and every control acts
// through it; the page keeps no state.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property PromptSandboxModel model

    color: Theme.promptSandboxWindow
    readonly property bool stacked: root.width < Theme.promptSandboxEditorPaneMinWidth + Theme.borderWidth
                                    + Theme.promptSandboxLibraryPaneMinWidth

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
        orientation: root.stacked ? Qt.Vertical : Qt.Horizontal

        // A hairline between the panes; the pointer finds it in a wider strip around it.
        handle: Rectangle {
            id: paneHandle
            implicitWidth: Theme.borderWidth
            implicitHeight: Theme.borderWidth
            color: Theme.promptSandboxBorder
            // Lying across the window, between the editors and the library under them.
            readonly property bool across: paneHandle.width > paneHandle.height
            containmentMask: Item {
                x: paneHandle.across ? 0 : (paneHandle.width - width) / 2
                y: paneHandle.across ? (paneHandle.height - height) / 2 : 0
                width: paneHandle.across ? paneHandle.width : Theme.promptSandboxDividerGrip
                height: paneHandle.across ? Theme.promptSandboxDividerGrip : paneHandle.height
            }
        }

        PromptSandboxEditorPane {
            objectName: "editorPane"
            Basic.SplitView.minimumWidth: Theme.promptSandboxEditorPaneMinWidth
            Basic.SplitView.fillWidth: true
            Basic.SplitView.fillHeight: true
            model: root.model
        }
        // Under the editors, as high as it is wide beside them.
        PromptSandboxLibraryPane {
            objectName: "libraryPane"
            Basic.SplitView.minimumWidth: Theme.promptSandboxLibraryPaneMinWidth
            Basic.SplitView.preferredWidth: Theme.promptSandboxLibraryPaneWidth
            Basic.SplitView.minimumHeight: Theme.promptSandboxLibraryPaneMinWidth
            Basic.SplitView.preferredHeight: Theme.promptSandboxLibraryPaneWidth
            model: root.model
        }
    }
}
