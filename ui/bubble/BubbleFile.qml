import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// A file: a round icon box (a file glyph, or "…" while the file is being fetched), the name
// in bold and the type and size below. At least 230 px wide. The whole block is one button:
// a click anywhere on it, the icon and the name included, opens the file.
Item {
    id: file
    objectName: "BubbleFile"

    required property string message_id
    required property string file_name
    required property string file_ext
    required property string file_size
    required property bool is_downloading
    readonly property real minimumWidth: 230

    signal open_attachment(string message_id)

    function activate() {
        file.open_attachment(file.message_id)
    }

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    // Named by what a press does and which file it opens; a file without a name of its own
    // (shown as "Файл") and one of no known size are not read with empty parts.
    Accessible.role: Accessible.Button
    Accessible.name: "Открыть файл" + (file.file_name !== "" && file.file_name !== "Файл" ? " " + file.file_name : "")
                     + (file.file_size !== "" ? ", " + file.file_size : "")
    Accessible.onPressAction: file.activate()

    // Reached by the arrows from its focused message (MessageListRow); Enter or Space presses it.
    readonly property bool roving: true
    BubbleFocusRing {}

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 10

        Rectangle {
            id: box
            objectName: "fileIconBox"
            Layout.preferredWidth: 46
            Layout.preferredHeight: 46
            Layout.alignment: Qt.AlignTop
            radius: 23
            color: ThemeColors.accent

            Text {
                objectName: "BubbleFileLabel"
                visible: file.is_downloading
                x: (46 - width) / 2
                y: (46 - height) / 2
                text: "…"
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: Fonts.textPixelSize
                color: ThemeColors.onAccent
                Accessible.role: Accessible.StaticText
                Accessible.name: "…"
            }

            IconGlyph {
                objectName: "BubbleFileGlyph"
                visible: !file.is_downloading
                size: 22
                height: Math.max(implicitHeight, 22)
                x: (46 - width) / 2
                y: (46 - height) / 2
                glyph: "\ue928"
                color: ThemeColors.onAccent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: Math.max(sizeLine.implicitWidth, ellipsis.advanceWidth)
            spacing: 0

            Text {
                id: name
                objectName: "fileName"
                Layout.fillWidth: true
                text: file.file_name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Fonts.text
                font.pixelSize: Fonts.textPixelSize
                font.weight: Font.Bold
                color: ThemeColors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: name.text
            }
            Text {
                id: sizeLine
                objectName: "fileSizeLine"
                Layout.fillWidth: true
                text: file.file_ext + (file.file_size !== "" ? " · " + file.file_size : "")
                textFormat: Text.PlainText
                font.family: Fonts.text
                font.pixelSize: 11
                color: ThemeColors.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: sizeLine.text
            }
        }
    }

    MouseArea {
        objectName: "fileTouch"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: file.activate()
    }

    TextMetrics {
        id: ellipsis
        font: name.font
        text: "…"
    }
}
