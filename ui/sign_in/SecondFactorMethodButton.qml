import QtQuick
import QtQuick.Layouts
import Zazi.Foundation

// One offered way of confirming a sign-in. A click asks the service to start that method.
// The button is as wide as the form, or as its label needs when that is wider: a long label
// from the service runs past the card's edge rather than being cut.
Item {
    id: cell

    // The authentication screen; null once it is gone.
    property var screen: null
    property string methodId: ""
    property alias text: button.text
    property int index: 0

    // The cell itself asks for no width, so a long label widens only its own button.
    Layout.fillWidth: true
    Layout.preferredHeight: 38
    Layout.minimumHeight: 38
    Layout.maximumHeight: 38
    implicitWidth: 0
    implicitHeight: 38

    TextButton {
        id: button
        objectName: "method_button_" + cell.index
        width: Math.max(cell.width, implicitWidth)
        primary: false
        enabled: !(cell.screen && cell.screen.busy)
        onClicked: if (cell.screen) cell.screen.select_login_method(cell.methodId)
    }
}
