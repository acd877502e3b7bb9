import QtQuick
import Zazi.Foundation
import Zazi.MainWindow

// The edit form's error line above its buttons: a failed check or the service's answer.
Text {
    id: error
    objectName: "edit_form_error"

    required property AccountPart account

    text: error.account.edit_form_error
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.family: Fonts.text
    font.pixelSize: Fonts.textPixelSize
    color: ThemeColors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
