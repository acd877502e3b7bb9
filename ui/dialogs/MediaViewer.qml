
import QtQuick
import QtQuick.Layouts
import Zazi.Foundation
import Zazi.MainWindow

// A photo over the whole window on a dark backdrop, with "Открыть в программе" and a close
// button at the top right. A click anywhere but the two buttons, the picture included,
// closes it; so does Escape, and Tab goes round the two buttons.
Item {
    id: viewer
    objectName: "media_viewer"
    // A modal dialog to assistive technology, named by what it asks or shows: the focus it
    // takes is told as its own.
    readonly property bool ownAccessibleInterface: AccessibleItems.installed
    readonly property bool accessibleModal: true
    Accessible.role: Accessible.Dialog
    Accessible.name: "Просмотр"

    required property MessagesPart messages
    required property ShellPart shell

    anchors.fill: parent

    // While it is open the dialog holds the keyboard: Tab cycles over its fields and buttons,
    // Escape closes it as its close button does, and the focus goes back where it was when it closes.
    FocusTrap {}
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            viewer.messages.on_media_viewer_close()
        }
    }

    Rectangle {
        objectName: "viewer_backdrop"
        anchors.fill: parent
        color: "#E6000000"
    }
    MouseArea {
        objectName: "viewer_backdrop_touch"
        anchors.fill: parent
        // The pointer over the dimmed window lights nothing under it.
        hoverEnabled: true
        onClicked: viewer.messages.on_media_viewer_close()
    }

    Loader {
        objectName: "viewer_loading_slot"
        active: viewer.shell.viewer_loading
        anchors.fill: parent
        sourceComponent: MediaViewerLoading {}
    }
    Loader {
        objectName: "viewer_image_slot"
        active: !viewer.shell.viewer_loading
        anchors.fill: parent
        sourceComponent: MediaViewerImage {
            shell: viewer.shell // qmllint disable unqualified
        }
    }

    RowLayout {
        objectName: "viewer_buttons"
        x: viewer.width - width - 16
        y: 12
        spacing: 8

        TextButton {
            objectName: "viewer_open_externally"
            Layout.alignment: Qt.AlignTop
            text: "Открыть в программе"
            primary: false
            onClicked: viewer.messages.on_photo_open_externally()
        }
        IconButton {
            objectName: "viewer_close"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: size
            Layout.preferredHeight: size
            glyph: "\uf659"
            roundedSet: true
            iconColor: "#FFFFFF"
            accessibleLabel: "Закрыть"
            onClicked: viewer.messages.on_media_viewer_close()
        }
    }
}
