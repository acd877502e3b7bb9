import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// The whole of a long description or bio, in the profile card in place of its column: the
// title, the text, and "Копировать всё" and "Назад" under it. The program hands the text over
// as pieces of bounded length, and the list makes only the pieces in sight: a text of
// megabytes, or one word of megabytes, costs a frame no more than a few screens of it.
// Each piece is a read-only text whose letters can be selected and copied; "Копировать всё"
// copies the whole text. The list scrolls by the wheel, its scroll bar, and by keys while it
// has the focus: Up and Down by a line, Page Up and Page Down by a page, Home and End.
Item {
    id: full
    objectName: "full_text_view"

    required property ChatsPart chats
    // Between the text and its frame, which the focus ring goes round.
    readonly property real textMargin: 10

    // Takes the keyboard when shown, so that the keys scroll the text at once.
    function takeFocus() { list.forceActiveFocus(Qt.OtherFocusReason) }

    Text {
        id: title
        objectName: "full_text_title"
        x: 24
        y: 24
        width: full.width - 48
        text: full.chats.full_text_title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Fonts.display
        font.pixelSize: 19
        font.weight: Font.Bold
        color: ThemeColors.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        id: list
        objectName: "full_text_list"
        // No current piece: a view with rows makes its first row current and hands that row
        // the keyboard, so the pieces arriving after the view opened moved the focus from the
        // list (a reader would hear an unnamed item) into its first delegate.
        currentIndex: -1
        // Inside its frame (the card's column) by a margin, as a field's text is inside its box.
        x: 24 + full.textMargin
        y: title.y + title.height + 14 + full.textMargin
        width: full.width - 48 - 2 * full.textMargin
        height: Math.max(0, buttons.y - 14 - full.textMargin - y)
        clip: true
        // A drag selects letters; the wheel over the view scrolls.
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        model: full.chats.full_text_rows
        activeFocusOnTab: true

        readonly property real lineStep: Fonts.textPixelSize * 2
        function scrollBy(step) {
            list.contentY = Math.max(list.originY, Math.min(list.originY + list.contentHeight - list.height,
                                                            list.contentY + step))
        }
        // End stays at the end while the pieces made there settle: a piece takes the end of
        // its paragraph's line from the one before it once that one is made, above, and the
        // lines below move. Any other move of the view lets go.
        property bool keptAtEnd: false
        property bool movingToEnd: false
        function showEnd() {
            list.keptAtEnd = true
            list.movingToEnd = true
            list.positionViewAtEnd()
            list.movingToEnd = false
        }
        function keepEnd() {
            if (list.keptAtEnd && !list.atYEnd)
                list.showEnd()
        }
        onContentHeightChanged: if (list.keptAtEnd) end_keeper.restart()
        onContentYChanged: if (!list.movingToEnd) list.keptAtEnd = false

        Keys.onPressed: (event) => {
            const steps = {
                [Qt.Key_Down]: list.lineStep, [Qt.Key_Up]: -list.lineStep,
                [Qt.Key_PageDown]: list.height * 0.9, [Qt.Key_PageUp]: -list.height * 0.9
            }
            if (steps[event.key] !== undefined) {
                list.scrollBy(steps[event.key])
            } else if (event.key === Qt.Key_Home) {
                list.positionViewAtBeginning()
            } else if (event.key === Qt.Key_End) {
                list.showEnd()
            } else {
                return
            }
            event.accepted = true
        }

        // The last line of a piece that ends inside its paragraph is drawn by the next piece,
        // at the start of its first line, so the paragraph flows on as one text instead of
        // breaking its line where the piece was cut. A piece takes that line from the piece
        // before it while that one is made, and the list remembers it when that one goes out of
        // sight. The piece at the top after a jump (to the end, or by the scroll bar) has none
        // made before it: it takes the last line of the piece before as that piece lays out on
        // its own, so the paragraph flows on at the top of the view too; once the piece before
        // is made, that one's own line is taken.
        property var tails: ({})
        onWidthChanged: list.tails = ({})
        onCountChanged: if (list.count === 0) list.tails = ({})
        // The line the piece before `index` leaves to it; `made` is the list's items, so that a
        // piece made or dropped asks again.
        function tailBefore(index, made) {
            for (let i = 0; i < made.length; ++i) {
                const item = made[i]
                if (item.objectName === "full_text_piece_row" && item.index === index - 1)
                    return item.tail
            }
            const kept = list.tails[index - 1]
            return kept === undefined ? list.tailAlone(index - 1) : kept
        }
        // The last line of piece `index` laid out alone at the pieces' width ("" when it ends
        // its paragraph), measured on a text edit that is never shown.
        function tailAlone(index) {
            // A plain object of the row's fields (the model hands out a map).
            const row = Object.assign({}, full.chats.full_text_rows.row(index))
            if (!row.continues)
                return ""
            const text = String(row.text)
            tail_measure.text = text
            const start = list.lastLineStart(tail_measure, text)
            tail_measure.text = ""
            return text.substring(start)
        }
        // The first position on the last line of `edit`'s `text`.
        function lastLineStart(edit, text) {
            const lastTop = edit.positionToRectangle(text.length).y
            let low = 0, high = text.length
            while (low < high) {
                const middle = Math.floor((low + high) / 2)
                if (edit.positionToRectangle(middle).y < lastTop)
                    low = middle + 1
                else
                    high = middle
            }
            return low
        }


        delegate: Item {
            id: piece
            objectName: "full_text_piece_row"
            required property int index
            required property string text
            required property bool continues
            readonly property string carried: index > 0 ? list.tailBefore(index, list.contentItem.children) : "" // qmllint disable unqualified
            // Where its last line starts when the next piece draws it (-1: none), and its top:
            // measured once the text edit holds its text (it takes it when it is complete).
            property bool textSet: false
            readonly property int tailStart: continues && textSet ? lastLineStart(edit.text, edit.width, edit.contentHeight) : -1
            readonly property real tailTop: tailStart >= 0 ? edit.positionToRectangle(tailStart).y : 0
            readonly property string tail: tailStart >= 0 ? edit.text.substring(tailStart) : ""
            onTailChanged: if (piece.continues) list.tails[piece.index] = piece.tail // qmllint disable unqualified
            Component.onCompleted: if (piece.continues) list.tails[piece.index] = piece.tail // qmllint disable unqualified

            // The first position on the last line (the arguments are what the layout follows).
            function lastLineStart(text, width, height) {
                return list.lastLineStart(edit, text) // qmllint disable unqualified
            }

            width: list.width - 12 // qmllint disable unqualified
            height: tailStart >= 0 ? tailTop : edit.implicitHeight
            clip: continues

            TextEdit {
                id: edit
                objectName: "full_text_piece"
                width: piece.width
                text: piece.carried + piece.text
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                activeFocusOnTab: false
                font.family: Fonts.text
                font.pixelSize: Fonts.textPixelSize
                color: ThemeColors.text
                selectionColor: ThemeColors.accent
                selectedTextColor: ThemeColors.onAccent
                Component.onCompleted: piece.textSet = true
                Accessible.role: Accessible.StaticText
                // What it shows: its last line is told with the next piece's.
                Accessible.name: piece.tailStart >= 0 ? edit.text.substring(0, piece.tailStart) : edit.text
            }
        }

        Accessible.role: Accessible.List
        Accessible.name: full.chats.full_text_title
    }

    // Lays out a piece that is not made, to find its last line (tailAlone).
    TextEdit {
        id: tail_measure
        objectName: "full_text_tail_measure"
        visible: false
        width: list.width - 12
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        activeFocusOnTab: false
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        Accessible.ignored: true
    }

    // Goes back to the end after the turn in which the pieces there changed their heights.
    Timer {
        id: end_keeper
        interval: 0
        onTriggered: list.keepEnd()
    }

    // The wheel anywhere over the view scrolls the text: a mouse notch of 120 is 48 px, a
    // touchpad's pixels are taken as they are.
    WheelHandler {
        objectName: "full_text_wheel"
        target: null
        onWheel: (event) => {
            list.scrollBy(-(event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 48))
        }
    }

    // Round the list's frame, with the field's rounding: the ring stands clear of the letters.
    FocusRing {
        target: list
        x: list.x - full.textMargin - gap
        y: list.y - full.textMargin - gap
        width: list.width + 2 * (full.textMargin + gap)
        height: list.height + 2 * (full.textMargin + gap)
        cornerRadius: 4
    }

    ScrollBar {
        objectName: "full_text_scroll_bar"
        flickable: list
        accessibleName: "Прокрутка текста"
    }

    Text {
        objectName: "full_text_loading"
        x: list.x
        y: list.y
        visible: list.count === 0
        text: "Загрузка…"
        textFormat: Text.PlainText
        font.family: Fonts.text
        font.pixelSize: Fonts.textPixelSize
        color: ThemeColors.textMuted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        id: buttons
        objectName: "full_text_buttons"
        x: 24
        y: full.height - 24 - height
        width: full.width - 48
        height: 38
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        TextButton {
            objectName: "full_text_copy_button"
            text: "Копировать всё"
            primary: false
            onClicked: full.chats.on_copy_full_text()
        }
        TextButton {
            objectName: "full_text_back_button"
            text: "Назад"
            onClicked: full.chats.on_close_full_text()
        }
    }
}
