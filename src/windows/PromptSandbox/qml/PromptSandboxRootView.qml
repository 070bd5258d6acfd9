// The Prompt Sandbox window's contents: the source, prompt and result editors on the left, the
// prompt library on the right.
import QtQuick
import Quillmot.Ui
import Quillmot.Windows

Rectangle {
    id: root

    required property PromptSandboxModel model

    color: Theme.windowBackground
}
