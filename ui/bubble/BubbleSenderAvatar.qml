import QtQuick
import Zazi.Foundation

// The sender's 32 px avatar beside the body of a group message of another user, level with
// the body's bottom edge (at the top when the column is lower than the avatar). Never online.
Item {
    id: column
    objectName: "BubbleSenderAvatar"

    required property bool has_sender_avatar
    required property string sender_avatar
    required property string sender_letter

    implicitWidth: 32
    implicitHeight: 32

    Avatar {
        objectName: "bubbleAvatar"
        x: 0
        y: Math.max(column.height - 32, 0)
        size: 32
        hasPhoto: column.has_sender_avatar
        photo: column.sender_avatar
        initials: column.sender_letter
        online: false
    }
}
