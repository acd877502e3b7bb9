import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow
import Zazi.ChatView

// Covers the composer row while a voice message is recorded: cancel, the recording dot, the
// elapsed time, the level meter, a caption and the send button. The bar hides the composer,
// so it takes every pointer event over its area: a click on its background, texts or meter
// never reaches the input or the buttons underneath.
Rectangle {
    id: bar
    objectName: "voice_recording_bar"

    required property MessagesPart messages

    implicitHeight: 62
    color: ThemeColors.surface

    // The composer's controls under the bar give up the focus when it shows: the bar takes it
    // (on "Отменить запись") whenever the focus has fallen to nothing, to a disabled item or
    // to a focus scope around the bar (the chat view's slot), none of them a stop.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: hold_focus_later.restart()
    Component.onCompleted: hold_focus_later.restart()
    Timer {
        id: hold_focus_later
        interval: 0
        onTriggered: {
            const f = bar.Window.activeFocusItem
            if (f === null || !f.enabled || KeyboardNav.holds(f, bar))
                cancelButton.forceActiveFocus()
        }
    }

    // Enter, Return or Space, not held down: what presses a keyboard stop.
    function isPressKey(event) {
        return !event.isAutoRepeat && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                       || event.key === Qt.Key_Enter)
    }

    MouseArea {
        objectName: "voice_bar_shield"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: (wheel) => wheel.accepted = true
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        IconButton {
            id: cancelButton
            objectName: "voice_cancel_button"
            Layout.alignment: Qt.AlignVCenter
            glyph: "\ue925"
            iconColor: ThemeColors.danger
            accessibleLabel: "Отменить запись"
            onClicked: bar.messages.on_voice_record_cancel()
        }
        Rectangle {
            objectName: "voice_dot"
            Layout.preferredWidth: 12
            Layout.minimumWidth: 12
            Layout.maximumWidth: 12
            Layout.preferredHeight: 12
            Layout.alignment: Qt.AlignVCenter
            radius: 6
            color: "#D64A42"
        }
        Text {
            objectName: "voice_elapsed"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: bar.messages.voice_elapsed
            textFormat: Text.PlainText
            font.family: Fonts.text
            font.pixelSize: Fonts.textPixelSize
            font.weight: Font.Bold
            color: ThemeColors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            id: track
            objectName: "voice_level_track"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            Layout.preferredHeight: 6
            Layout.alignment: Qt.AlignVCenter
            radius: 3
            color: ThemeColors.controlBackground

            Rectangle {
                objectName: "voice_level_fill"
                x: 0
                y: 0
                height: 6
                width: track.width * ChatViewRules.levelShare(bar.messages.voice_level)
                radius: 3
                color: ThemeColors.accent
                Behavior on width {
                    NumberAnimation {
                        duration: 80
                        easing.type: Easing.Linear
                    }
                }
            }
        }
        Text {
            objectName: "voice_caption"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: "Запись голосового"
            textFormat: Text.PlainText
            font.family: Fonts.text
            font.pixelSize: 12
            color: ThemeColors.textMuted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "voice_send_button"
            Layout.preferredWidth: 42
            Layout.minimumWidth: 42
            Layout.maximumWidth: 42
            Layout.preferredHeight: 42
            Layout.alignment: Qt.AlignVCenter
            radius: 21
            color: ThemeColors.accent
            activeFocusOnTab: true
            Keys.onPressed: function (event) {
                if (bar.isPressKey(event)) {
                    event.accepted = true
                    bar.messages.on_voice_record_stop()
                }
            }
            FocusRing {}
            Accessible.role: Accessible.Button
            Accessible.name: "Отправить голосовое"
            Accessible.onPressAction: bar.messages.on_voice_record_stop()

            IconGlyph {
                objectName: "voice_send_glyph"
                x: 9.5
                height: Math.max(20, implicitHeight)
                y: (42 - height) / 2
                size: 20
                glyph: "\ue94c"
                color: ThemeColors.onAccent
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.messages.on_voice_record_stop()
            }
        }
    }
}
