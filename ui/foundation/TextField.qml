import QtQuick
import Zazi.Foundation
import QtQuick.Layouts

// The single-line text field of the forms: a framed box with a focus line, a clear button and
// (for passwords) a show/hide button, which appear only while the field has the focus. Its
// colours are the style palette's light or dark set, picked by the colour theme's dark flag.
// By keys the field and its buttons are one stop: Right at the end of the text moves on to
// the buttons, Left back; Enter or Space presses a button (clearing gives the focus back to
// the text).
FocusScope {
    id: root

    property alias text: input.value
    property string placeholderText: ""
    property bool readOnly: false
    // 0 plain text, 1 password.
    property int inputType: 0
    property bool passwordVisible: false
    // What a screen reader calls the field (its label on the form).
    property string accessibleName: ""
    // The focus is in the field: in its text or on one of its buttons.
    readonly property bool hasFocus: root.activeFocus
    // 0 normal, 1 disabled, 2 focused.
    readonly property int fieldState: !enabled ? 1 : hasFocus ? 2 : 0
    readonly property bool clearButtonShown: text.length > 0 && inputType !== 1 && enabled
                                             && !readOnly && hasFocus
    readonly property bool revealButtonShown: inputType === 1 && text.length > 0 && hasFocus

    // Colours of the current scheme and state.
    readonly property bool darkScheme: StylePalette.dark
    readonly property color backgroundColour: darkScheme
        ? [ "#0FFFFFFF", "#0AFFFFFF", "#B31E1E1E" ][fieldState]
        : [ "#B3FFFFFF", "#4DF9F9F9", "#FFFFFFFF" ][fieldState]
    readonly property color textColour: fieldState === 1
        ? (darkScheme ? "#5EFFFFFF" : "#5E000000")
        : (darkScheme ? "#FFFFFFFF" : "#E6000000")
    readonly property color placeholderColour: fieldState === 1
        ? (darkScheme ? "#5EFFFFFF" : "#5E000000")
        : (darkScheme ? "#C9FFFFFF" : "#99000000")
    readonly property color selectedTextColour: fieldState === 1
        ? (darkScheme ? "#87FFFFFF" : "#FFFFFFFF")
        : (darkScheme ? "#FF000000" : "#FFFFFFFF")
    readonly property color focusLineColour: fieldState === 2 ? StylePalette.accent : "transparent"
    // The frame is even and thin with a darker bottom edge.
    readonly property color frameColour: darkScheme ? "#14FFFFFF" : "#0F000000"
    readonly property color frameBottomColour: darkScheme ? "#8AFFFFFF" : "#73000000"

    signal edited(string text)
    signal accepted(string text)

    implicitWidth: 160
    implicitHeight: 32
    Layout.minimumWidth: 160
    Layout.fillWidth: true
    Layout.minimumHeight: 32
    Layout.fillHeight: false

    // Once the focus has left, the text is the part to have it when the field is entered again
    // (by Tab or Shift+Tab): the focus scope would hand it straight back to a button that had it
    // last, and what is typed next would be lost. Another window taking the focus is no leaving:
    // coming back finds the focus where it was.
    onHasFocusChanged: {
        if (hasFocus)
            return
        passwordVisible = false
        if (root.Window.active)
            input.focus = true
    }

    // A Tab stop: the focus passes on to the edit inside.
    activeFocusOnTab: true

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 4
        color: root.backgroundColour
        border.width: 1
        border.color: root.frameColour
    }

    Rectangle {
        objectName: "frameBottom"
        x: 4
        y: root.height - 1
        width: Math.max(0, root.width - 8)
        height: 1
        color: root.frameBottomColour
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 0

        TextEditBase {
            id: input
            objectName: "input"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            verticalAlignment: TextInput.AlignVCenter
            font.family: Fonts.text
            font.pixelSize: Fonts.textPixelSize
            color: root.textColour
            selectionColor: StylePalette.selection
            selectedTextColor: root.selectedTextColour
            readOnly: root.readOnly
            echoMode: root.inputType === 1 && !root.passwordVisible ? TextInput.Password
                                                                    : TextInput.Normal
            passwordCharacter: "\u2022"
            Accessible.name: root.accessibleName
            Accessible.description: root.placeholderText
            onEdited: (text) => root.edited(text)
            onAccepted: root.accepted(text)
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Right && event.modifiers === Qt.NoModifier
                        && input.cursorPosition === input.length && input.selectedText === "")
                    event.accepted = root.stepButtons(input, 1)
            }

            Text {
                objectName: "placeholder"
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0 && input.preeditText.length === 0
                text: root.placeholderText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: input.font
                color: root.placeholderColour
                // Read already as the field's description: not a second node inside the field.
                Accessible.ignored: true
            }
        }

        Item {
            id: clearButton
            objectName: "clearButton"
            visible: root.clearButtonShown
            Keys.onPressed: (event) => {
                if (root.isPressKey(event)) {
                    event.accepted = true
                    root.clearText()
                } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                    event.accepted = root.stepButtons(clearButton, event.key === Qt.Key_Left ? -1 : 1)
                }
            }
            Accessible.role: Accessible.Button
            Accessible.name: "Очистить"
            Accessible.onPressAction: root.clearText()
            Layout.preferredWidth: 16
            Layout.minimumWidth: 16
            Layout.maximumWidth: 16
            Layout.fillHeight: true

            Text {
                anchors.centerIn: parent
                text: Glyphs.namedCharacter("dismiss")
                font.family: Glyphs.namedFamily("dismiss")
                font.pixelSize: 16
                textFormat: Text.PlainText
                color: root.textColour
                Accessible.role: Accessible.Graphic
                // Named by what it does: the icon font's character means nothing read aloud.
                Accessible.name: "Очистить"
            }
            MouseArea {
                anchors.fill: parent
                // Clearing is an edit like any other (undo brings the text back) and keeps the
                // focus in the field.
                onClicked: root.clearText()
            }
            FocusRing {
                gap: 2
            }
        }

        Item {
            id: revealButton
            objectName: "revealButton"
            visible: root.revealButtonShown
            Keys.onPressed: (event) => {
                if (root.isPressKey(event)) {
                    event.accepted = true
                    root.passwordVisible = !root.passwordVisible
                } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                    event.accepted = root.stepButtons(revealButton, event.key === Qt.Key_Left ? -1 : 1)
                }
            }
            Accessible.role: Accessible.Button
            Accessible.name: root.passwordVisible ? "Скрыть пароль" : "Показать пароль"
            Accessible.onPressAction: root.passwordVisible = !root.passwordVisible
            Layout.preferredWidth: 16
            Layout.minimumWidth: 16
            Layout.maximumWidth: 16
            Layout.fillHeight: true

            Text {
                anchors.centerIn: parent
                readonly property string icon: root.passwordVisible ? "eye-off" : "eye"
                text: Glyphs.namedCharacter(icon)
                font.family: Glyphs.namedFamily(icon)
                font.pixelSize: 16
                textFormat: Text.PlainText
                color: root.textColour
                Accessible.role: Accessible.Graphic
                Accessible.name: root.passwordVisible ? "Скрыть пароль" : "Показать пароль"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.passwordVisible = !root.passwordVisible
            }
            FocusRing {
                gap: 2
            }
        }
    }

    // Enter, Return or Space, not held down: what presses a button.
    function isPressKey(event) {
        return !event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                       || event.key === Qt.Key_Enter)
    }
    // Moves the focus from `from` (the text or a button) to the next shown stop in the field's
    // row of text, clear button, reveal button; false at the end.
    function stepButtons(from, delta) {
        const stops = [input, clearButton, revealButton]
        const shown = [true, root.clearButtonShown, root.revealButtonShown]
        let at = -1
        for (let i = 0; i < stops.length; ++i) {
            if (stops[i] === from)
                at = i
        }
        if (at < 0)
            return false
        for (let i = at + delta; i >= 0 && i < stops.length; i += delta) {
            if (shown[i]) {
                stops[i].forceActiveFocus()
                return true
            }
        }
        return false
    }
    function clearText() {
        input.remove(0, input.length)
        input.forceActiveFocus()
    }

    Rectangle {
        objectName: "focusLine"
        x: 4
        y: root.height - 2
        width: Math.max(0, root.width - 8)
        height: 2
        color: root.focusLineColour
    }
}
