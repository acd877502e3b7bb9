import QtQuick
import Zazi.Foundation

// One icon, drawn as a character of a bundled icon font. `glyph` is the icon's code in the
// light set (default) or the rounded set; the icon table picks the font and character.
Text {
    id: root

    property string glyph: ""
    property bool roundedSet: false
    // A named icon of the table instead of a code, for a use whose code draws another picture.
    property string named: ""
    property real size: 20
    readonly property string iconSet: roundedSet ? "rounded" : "light"

    width: size * 1.15
    color: ThemeColors.text
    text: named !== "" ? Glyphs.namedCharacter(named) : Glyphs.character(iconSet, glyph)
    font.family: named !== "" ? Glyphs.namedFamily(named) : Glyphs.family(iconSet, glyph)
    // Qt sizes fonts in whole pixels.
    font.pixelSize: Math.max(1, Math.round(size))
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText

    // The button or row around it answers for it: a private-use character means nothing when
    // read out, so assistive technology does not see the glyph at all: the foundation's factory
    // gives it no interface (accessibility.h). Not `Accessible.ignored`: the settings, once
    // made, tell readers of the new object before `ignored` is applied. A glyph that says
    // something itself (a delivery mark) sets this false and names itself.
    property bool accessibleHidden: true
}
