import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// Over the composer while a reply is written or an own message edited: the mode's glyph,
// a thin line, who is answered (or "Редактирование") with the quoted text, and a cancel
// button.
Rectangle {
    id: bar
    objectName: "reply_edit_bar"

    required property MessagesPart messages
    readonly property bool editing: bar.messages.editing_message

    implicitHeight: 50
    color: ThemeColors.surface

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 10
        spacing: 10

        // One glyph per mode, each with its own icon set, so that a switch never pairs a
        // code with the other set.
        Item {
            objectName: "reply_mode_glyph"
            Layout.preferredWidth: 23
            Layout.minimumWidth: 23
            Layout.maximumWidth: 23
            Layout.fillHeight: true

            IconGlyph {
                objectName: "reply_glyph"
                visible: !bar.editing
                height: parent.height
                size: 20
                roundedSet: true
                glyph: "\uf51f"
                color: ThemeColors.accent
            }
            IconGlyph {
                objectName: "edit_glyph"
                visible: bar.editing
                height: parent.height
                size: 20
                glyph: "\ue928"
                color: ThemeColors.accent
            }
        }
        Rectangle {
            objectName: "reply_accent_line"
            Layout.preferredWidth: 2
            Layout.minimumWidth: 2
            Layout.maximumWidth: 2
            Layout.fillHeight: true
            color: ThemeColors.accent
        }
        Column {
            objectName: "reply_text_column"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter

            Text {
                objectName: "reply_title"
                width: parent.width
                text: bar.editing ? "Редактирование" : bar.messages.reply_author
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Fonts.text
                font.pixelSize: 12
                font.weight: Font.Bold
                color: ThemeColors.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "reply_quote"
                width: parent.width
                text: bar.messages.reply_preview
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.family: Fonts.text
                font.pixelSize: 12
                color: ThemeColors.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        IconButton {
            objectName: "reply_cancel_button"
            size: 34
            iconSize: 16
            roundedSet: true
            glyph: "\uf659"
            accessibleLabel: "Отменить"
            onClicked: bar.messages.on_composer_escape()
        }
    }
}
