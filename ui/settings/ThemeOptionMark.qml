import QtQuick
import Zazi.Foundation

// The check mark of the applied theme, in its own theme's accent colour.
IconGlyph {
    size: 18
    height: 46
    glyph: "\uf26e"
    roundedSet: true
}
