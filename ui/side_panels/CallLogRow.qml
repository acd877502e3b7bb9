import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// One call of the call history: the partner's avatar, name and a status line (direction
// glyph and word, with the duration), the time and the call's kind (voice or video). Missed
// calls show the name and glyph in the danger colour. A click (or the assistive default
// action) raises `clicked`.
Rectangle {
    id: row
    objectName: "call_log_row"

    // The call, as the call-log model's row has it.
    property string status: ""
    property string letter: ""
    property string name: ""
    property string time: ""
    property string avatar: ""
    property bool has_avatar: false
    property bool missed: false
    property bool outgoing: false
    property bool video: false

    signal clicked()

    readonly property bool hovered: touch.containsMouse

    // Cells between the 10 px paddings, 12 px apart: avatar 44, text column, time, kind
    // glyph 20.7. Width beyond the preferred ones is shared equally by the text column and
    // the time (Qt's layouts have no equal-share rule for cells without stretch); a narrow
    // row takes width from the text column alone, down to its lines' ellipses.
    readonly property real kindGlyphWidth: 18 * 1.15
    readonly property real directionWidth: 13 * 1.15
    readonly property real columnPreferred: Math.max(nameText.implicitWidth,
                                                     directionWidth + 4 + statusText.implicitWidth)
    readonly property real columnMinimum: Math.max(Math.min(nameEllipsis.width, nameText.implicitWidth),
                                                   directionWidth + 4 + Math.min(statusEllipsis.width, statusText.implicitWidth))
    readonly property real timeWidth: timeText.implicitWidth
    readonly property real fixedWidth: 10 + 44 + 12 + 12 + 12 + kindGlyphWidth + 10
    readonly property real spare: row.width - fixedWidth - columnPreferred - timeWidth
    readonly property real columnWidth: spare >= 0 ? columnPreferred + spare / 2
                                                   : Math.max(columnMinimum, columnPreferred + spare)
    readonly property real timeCellWidth: spare >= 0 ? timeWidth + spare / 2 : timeWidth
    readonly property real minimumWidth: fixedWidth + columnMinimum + timeWidth

    implicitHeight: 62
    height: 62
    radius: 12
    color: row.hovered ? ThemeColors.hover : "transparent"

    TextMetrics {
        id: nameEllipsis
        text: "…"
        font: nameText.font
    }
    TextMetrics {
        id: statusEllipsis
        text: "…"
        font: statusText.font
    }

    MouseArea {
        id: touch
        objectName: "call_log_row_touch"
        x: 0
        y: 0
        width: row.width
        height: row.height
        hoverEnabled: true
        onClicked: row.clicked()
    }

    Avatar {
        objectName: "call_log_row_avatar"
        x: 10
        y: (62 - size) / 2
        size: 44
        initials: row.letter
        photo: row.avatar
        hasPhoto: row.has_avatar
    }

    Item {
        id: column
        objectName: "call_log_row_text_column"
        x: 66
        y: 0
        width: row.columnWidth
        height: 62

        ColumnLayout {
            x: 0
            width: column.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            TextLabel {
                id: nameText
                objectName: "call_log_row_name"
                Layout.fillWidth: true
                text: row.name
                elide: Text.ElideRight
                font.weight: Font.Bold
                color: row.missed ? ThemeColors.danger : ThemeColors.text
            }
            RowLayout {
                objectName: "call_log_row_status_line"
                Layout.fillWidth: true
                spacing: 4

                // Missed and outgoing calls draw a light-set handset, answered incoming calls
                // the rounded set's incoming one: two glyphs, so that a row changing its
                // call never names a glyph in the other set.
                IconGlyph {
                    objectName: "call_log_row_direction"
                    visible: row.missed || row.outgoing
                    size: 13
                    glyph: row.missed ? "\ue91c" : "\ue91b"
                    color: row.missed ? ThemeColors.danger : ThemeColors.textMuted
                    Layout.preferredWidth: width
                    Layout.minimumWidth: width
                    Layout.maximumWidth: width
                    Layout.fillHeight: true
                    Layout.minimumHeight: 13
                }
                IconGlyph {
                    objectName: "call_log_row_direction"
                    visible: !row.missed && !row.outgoing
                    size: 13
                    glyph: "\uf5b7"
                    roundedSet: true
                    color: ThemeColors.textMuted
                    Layout.preferredWidth: width
                    Layout.minimumWidth: width
                    Layout.maximumWidth: width
                    Layout.fillHeight: true
                    Layout.minimumHeight: 13
                }
                TextLabel {
                    id: statusText
                    objectName: "call_log_row_status"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: row.status
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: ThemeColors.textMuted
                }
            }
        }
    }

    TextLabel {
        id: timeText
        objectName: "call_log_row_time"
        x: column.x + column.width + 12
        y: 0
        width: row.timeCellWidth
        height: 62
        verticalAlignment: Text.AlignVCenter
        text: row.time
        font.pixelSize: 11
        color: ThemeColors.textMuted
    }

    IconGlyph {
        objectName: "call_log_row_kind"
        x: timeText.x + timeText.width + 12
        y: 0
        height: 62
        size: 18
        glyph: row.video ? "\ue95c" : "\ue91b"
        color: ThemeColors.accent
    }

    // Answers through the foundation's interface: a list row says it can take the focus (the
    // list's current row holds the keyboard) and offers its press first.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessiblePressable: true

    Accessible.role: Accessible.ListItem
    Accessible.name: row.name + ", " + row.status + ", " + row.time
    Accessible.onPressAction: row.clicked()
}
