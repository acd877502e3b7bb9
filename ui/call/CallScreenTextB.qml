import QtQuick
import Zazi.Foundation

// The call's notice line (a hint from the call, such as a video call answered by voice): it
// wraps at word boundaries within the window's width.
Text {
    objectName: "call_notice"
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    font.family: Fonts.text
    font.pixelSize: 12
    color: "#9FACB7"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
