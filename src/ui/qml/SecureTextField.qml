// A text field for a secret (an API key): a bullet shows for each character, and the bullets are
// all the field itself holds, so they are all a screen reader, or any other program on the
// accessibility bus, can read of it (its length, not its text), as in the desktop's own password
// fields. What was typed is in `secret`; typing, pasting and deleting work as in any field, but
// nothing typed can be undone, copied or cut.
import QtQuick
import Quillmot.Ui

TextField {
    id: field

    property alias secret: keeper.secret
    // The person typed, pasted or deleted in the field; a new `secret` from outside is no edit.
    signal secretEdited

    echoMode: TextInput.Password
    secretKeeper: keeper

    SecureTextKeeper {
        id: keeper
        field: field
        onSecretEdited: field.secretEdited()
    }
}
