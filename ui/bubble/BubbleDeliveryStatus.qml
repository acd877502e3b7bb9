import QtQuick
import Zazi.Foundation

// The check mark after the time of an own message: one check while delivered, a double
// check once someone has read it.
IconGlyph {
    id: mark
    objectName: "BubbleDeliveryStatus"

    required property bool read

    size: 12
    roundedSet: true
    glyph: mark.read ? "\uf269" : "\uf26e"
    color: ThemeColors.accent
    accessibleHidden: false
    Accessible.role: Accessible.StaticText
    Accessible.name: mark.read ? "Прочитано" : "Доставлено"
}
