import QtQuick
import Zazi.Foundation

// The peer's letter in the avatar circle while there is no photo.
Text {
    objectName: "call_peer_letter"
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.family: Fonts.text
    font.pixelSize: 56
    font.weight: Font.Bold
    color: "#FFFFFF"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
