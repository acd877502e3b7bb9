import QtQuick
import Zazi.Foundation

// "Обновить до X" beside the check button while an update is offered; disabled while a check
// or a download runs.
TextButton {
    property string version: ""
    property bool busy: false

    text: "Обновить до " + version
    enabled: !busy
}
