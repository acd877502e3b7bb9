import QtQuick
import Zazi.Foundation

// The sender's 32 px avatar beside the body of a group message of another user, level with
// the body's bottom edge (at the top when the column is lower than the avatar). Never online.
Item {
    id: column
    objectName: "BubbleSenderAvatar"

    property var message: ({})

    implicitWidth: 32
    implicitHeight: 32

    Avatar {
        objectName: "bubbleAvatar"
        x: 0
        y: Math.max(column.height - 32, 0)
        size: 32
        hasPhoto: column.message?.has_sender_avatar ?? false
        photo: column.message?.sender_avatar ?? ""
        initials: column.message?.sender_letter ?? ""
        online: false
    }
}
