import QtQuick
import Zazi.Foundation

// The peer's photo in the avatar circle. The software renderer clips only to rectangles, so
// the picture is masked to the circle when it is drawn: a photo of any shape shows round.
Picture {
    objectName: "call_peer_photo"
    width: 140
    height: 140
    variant: Picture.Round
    Accessible.role: Accessible.Graphic
    Accessible.name: "Фото собеседника"
}
