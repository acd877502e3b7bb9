import QtQuick
import Zazi.Foundation

// A card of the settings page: the surface colour, a thin border, round corners; it does not
// clip what it holds.
Rectangle {
    color: ThemeColors.surface
    border.width: 1
    border.color: ThemeColors.border
    radius: 16
}
