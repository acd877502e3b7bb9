import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The search box at the top of the chats and contacts tabs. Its text is the window's
// `side_search_text`; every edit (typing, paste, cut, an assistive set-value) writes it and
// raises `on_side_search_edited` with the whole text, and the program filters the tab's list.
// The program's own changes (a tab switch clears it) come back through the property. Enter
// does nothing.
Item {
    id: panel
    objectName: "side_search_panel"

    // The chats part: the search text the box shows and the callback it raises.
    required property ChatsPart chats

    implicitWidth: 340
    implicitHeight: 40

    Rectangle {
        id: box
        objectName: "side_search_box"
        x: 12
        y: 0
        width: 316
        height: 40
        radius: 20
        color: ThemeColors.surface
        border.width: 1
        border.color: ThemeColors.border

        RowLayout {
            x: 14
            y: 0
            width: box.width - 14 - 8
            height: 40
            spacing: 8

            IconGlyph {
                objectName: "side_search_glyph"
                glyph: "\ue94b"
                size: 17
                color: ThemeColors.textMuted
                Layout.preferredWidth: width
                Layout.minimumWidth: width
                Layout.maximumWidth: width
                Layout.fillHeight: true
            }
            TextEditBase {
                id: input
                objectName: "side_search_input"
                Layout.fillWidth: true
                Layout.fillHeight: true
                verticalAlignment: TextInput.AlignVCenter
                value: panel.chats.side_search_text
                color: ThemeColors.text
                selectionColor: StylePalette.selection
                selectedTextColor: "#FFFFFF"
                font.family: Fonts.text
                font.pixelSize: Fonts.textPixelSize
                onEdited: (text) => panel.chats.on_side_search_edited(text)
                activeFocusOnTab: true
                Accessible.name: "Поиск"

                // The program's own writes (a tab switch clears the text) reach the input
                // here; the input's edits write `value` themselves, which would end a plain
                // binding. Setting `value` first keeps such a write from counting as an edit.
                Connections {
                    target: panel.chats
                    function onSide_search_textChanged() {
                        const t = panel.chats.side_search_text
                        if (input.value !== t)
                            input.value = t
                        if (input.text !== t)
                            input.text = t
                    }
                }
            }
        }

        FocusRing {
            visible: input.activeFocus
        }

        // Over the empty input; a plain text, so presses go through to the input.
        TextLabel {
            objectName: "side_search_placeholder"
            visible: panel.chats.side_search_text === ""
            x: 45
            y: (40 - height) / 2
            text: "Поиск"
            color: ThemeColors.textMuted
        }
    }
}
